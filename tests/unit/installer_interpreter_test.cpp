// installer_interpreter_test.cpp - how lines are read and processed: labels,
// GOTO, procedures, IF skips, text blocks, assignments, the reader's limits
// and the report of an unknown command.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/installer_fixture.h"

using installer_test::ScriptRun;

namespace {

TEST(Interpreter, LabelsAndGoto) {
    ScriptRun r;
    r.script(
        "  ; a comment line\n"
        "Done:\n"
        "done: A = reached\n"
        "GOTO skip\n"
        "B = not skipped\n"
        "skip: C = C + 1\n"
        "IF C < 3\n"
        "GOTO skip\n"
        "ENDIF\n"
        "GOTO Skip\n"
        "D = after a missing label\n");
    EXPECT_EQ(r.var("A"), "reached");
    EXPECT_EQ(r.var("B"), "<unset>");
    EXPECT_EQ(r.var("C"), "3");
    // Labels are case-sensitive: "Skip" is missing and the script ends.
    EXPECT_EQ(r.var("D"), "<unset>");
    EXPECT_FALSE(r.s.ending);
}

TEST(Interpreter, LabelNotAtTheStartOfItsLineIsNeverFound) {
    ScriptRun r;
    r.script("GOTO there\nX = 1 there: Y = 1\nthere:Z = 1\n");
    EXPECT_EQ(r.var("Y"), "<unset>");
    EXPECT_EQ(r.var("Z"), "1");
}

TEST(Interpreter, ProceduresCallAndReturn) {
    ScriptRun r;
    r.script(
        "PROC Greet\n"
        "Greeted = Greeted + 1\n"
        "ENDP\n"
        "ENDP\n"                 // without a pending CALL: ignored
        "CALL Greet\n"
        "After = yes\n"
        "PROC SHOUT ; shout\n"   // found: the line holds the name as written
        "Shouted = 1\n"
        "ENDP\n"
        "CALL shout\n"
        "CALL greet\n"           // no line holds "greet": the script ends
        "Never = ran\n");
    EXPECT_EQ(r.var("Greeted"), "1");
    EXPECT_EQ(r.var("Shouted"), "1");
    EXPECT_EQ(r.var("After"), "yes");
    EXPECT_EQ(r.var("Never"), "<unset>");
    EXPECT_EQ(r.s.calls.depth, 1);  // the missing procedure's return point
}

TEST(Interpreter, ThirtyThirdNestedCallRecordsNoReturnPoint) {
    // Each procedure calls the next. P32's CALL of P33 finds the stack full,
    // so P33's ENDP returns to the newest recorded point, behind P31's CALL
    // of P32: the rest of P32 never runs, every other body once.
    std::string text = "CALL P1\nEnd = 1\nINSTALL\n";
    for (int i = 1; i <= 33; ++i) {
        text += "PROC P" + std::to_string(i) + "\n";
        if (i < 33) text += "CALL P" + std::to_string(i + 1) + "\n";
        text += "N" + std::to_string(i) + " = N" + std::to_string(i) + " + 1\nENDP\n";
    }
    ScriptRun r;
    r.script(text);
    EXPECT_EQ(r.var("N33"), "1");
    EXPECT_EQ(r.var("N32"), "<unset>");
    EXPECT_EQ(r.var("N31"), "1");
    EXPECT_EQ(r.var("N1"), "1");
    EXPECT_EQ(r.var("End"), "1");
    EXPECT_EQ(r.s.calls.depth, 0);
}

TEST(Interpreter, NestedIfAndTextBlocksInsideSkips) {
    ScriptRun r;
    r.script(
        "IF 1 = 2\n"
        "  IF 1 = 1\n"
        "    A = inner\n"
        "  ENDIF\n"
        "  B = still skipped\n"
        "  OUTTEXT ON\n"
        "ENDIF\n"
        "  OUTTEXT OFF\n"
        "  C = still skipped\n"
        "ENDIF\n"
        "D = after\n"
        "IF abc = ABC\n"
        "E = true\n"
        "ENDIF\n");
    EXPECT_EQ(r.var("A"), "<unset>");
    EXPECT_EQ(r.var("B"), "<unset>");
    EXPECT_EQ(r.var("C"), "<unset>");
    EXPECT_EQ(r.var("D"), "after");
    EXPECT_EQ(r.var("E"), "true");
}

TEST(Interpreter, AssignmentsAndCommandWordsFirst) {
    ScriptRun r;
    r.script(
        "X = 5\n"
        "Y=6\n"
        "L: Z = X\n"
        "Text = 5\n"
        "W = TEXT Hi\n");
    EXPECT_EQ(r.var("X"), "5");
    EXPECT_EQ(r.var("Y"), "6");
    EXPECT_EQ(r.var("Z"), "5");
    EXPECT_EQ(r.var("Text"), "<unset>");
    EXPECT_EQ(r.var("W"), "<unset>");  // TEXT yields no value
    EXPECT_EQ(r.row(1, 1, 4), "=5Hi");
}

TEST(Interpreter, ExitAssignedIsTheExitCommand) {
    ScriptRun r;
    r.script("Exit = 1\nX = 1\n");
    EXPECT_TRUE(r.s.ending);
    EXPECT_EQ(r.s.exit_code, 0);  // the number of "=" is 0
    EXPECT_EQ(r.var("X"), "<unset>");
}

TEST(Interpreter, InstallEndsTheScript) {
    ScriptRun r;
    r.script("A = 1\nINSTALL\nB = 1\n");
    EXPECT_EQ(r.var("A"), "1");
    EXPECT_EQ(r.var("B"), "<unset>");
    EXPECT_FALSE(r.s.ending);
}

TEST(Interpreter, LineEndsAndEndOfFileMarksReadTheSame) {
    const std::string forms[] = {
        "A = 1\r\nB = 2\r\n",
        "A = 1\rB = 2\r",
        "A = 1\nB = 2",
        "A\x1a = 1\n\n\nB = 2\x1a\x1a",
        std::string("A = 1\0B = 2", 11),
    };
    for (const std::string& text : forms) {
        ScriptRun r;
        r.script(text);
        EXPECT_EQ(r.var("A"), "1") << text;
        EXPECT_EQ(r.var("B"), "2") << text;
    }
}

TEST(Interpreter, OverlongLinesAreCutAndTheirRestDropped) {
    ScriptRun r;
    std::string line = "A = \"" + std::string(1200, 'x') + "\" B = 1";
    r.script(line + "\nC = 1\n");
    // The closing quote was cut off with the line: the text keeps its
    // opening one.
    EXPECT_EQ(r.var("A"), "\"" + std::string(126, 'x'));
    EXPECT_EQ(r.var("B"), "<unset>");
    EXPECT_EQ(r.var("C"), "1");
}

TEST(Interpreter, UnknownCommandIsShownWithItsLine) {
    // OnKey keeps a copy of the screen while the report waits for the key.
    ScriptRun r("k");
    r.script(
        "  TEXT,Hi there\n"
        "RESTSCR 2\n"
        "X =\n"
        "PROC OnKey\n"
        "SAVESCR 2\n"
        "ENDP\n");
    EXPECT_NE(r.row(12).find("Unknown command:   TEXT,Hi there"), std::string::npos) << r.row(12);
    EXPECT_NE(r.row(11).find(" Error "), std::string::npos) << r.row(11);
    EXPECT_EQ(r.attr(40, 12), 0x4F);
    // «X =» alone is reported too: it has no key left, so its box waited
    // its 90 ticks and put the screen back.
    EXPECT_GE(r.ticks(), 90);
    EXPECT_FALSE(r.s.ending);
}

TEST(Interpreter, ScriptEndedInsideFlagsLeavesEventsWorking) {
    // A missing label, then events: the event procedures still run.
    ScriptRun r;
    r.script(
        "PROC FileDone\n"
        "Seen = Par1\n"
        "ENDP\n"
        "IF 1 = 2\n"
        "GOTO nowhere\n");
    installer::raise_file_done(r.s, 3);
    EXPECT_EQ(r.var("Seen"), "3");
    EXPECT_EQ(r.s.flow.if_skip_depth, 1);  // the script's own state comes back
    ScriptRun q;
    q.script("PROC FileDone\nSeen = Par1\nENDP\nGOTO nowhere\n");
    installer::raise_file_done(q.s, 4);
    EXPECT_EQ(q.var("Seen"), "4");
    EXPECT_EQ(q.s.calls.depth, 0);
}

TEST(Interpreter, AssignmentWithoutATargetIsReported) {
    // An empty name cannot hold a value; reading on behind the first "="
    // again and again would never end.
    ScriptRun r;
    r.script(",= ,= 5\nX = 1\n");
    EXPECT_EQ(r.var("X"), "1");
    EXPECT_GE(r.ticks(), 90);  // the report's box waited its time
}

TEST(Interpreter, StepBudgetEndsEndlessLoops) {
    ScriptRun r;
    r.s.step_budget = 1000;
    r.script("L: GOTO L\n");
    EXPECT_TRUE(r.s.ending);
    EXPECT_EQ(r.s.exit_code, installer::exit_step_budget);
}

} // namespace
