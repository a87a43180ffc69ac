# zok.bash - bash completion for zok and zokconv.
#
# Installed as bash-completion/completions/zok, with a link zokconv beside
# it: bash-completion loads it the first time either command is completed,
# and it registers both. It needs bash-completion's functions
# (_init_completion, _filedir, dequote).
#
# zok: the commands (a, d, t, l, x, cw), each command's options, a file for
# the options that take one, the archive after the command, and then what
# each command takes there: paths to store for a, the destination folder
# and then entry names for x, entry names for t, l and d, the output file
# for cw. Entry names come from the archive itself, through `zok l`, and
# are offered a folder at a time, as paths are.
#
# zokconv: its options, a file after -c, -l and --report, and archives or
# folders otherwise.

# The names of the entries of archive, one a line, as `zok l` prints them:
# the rows of its table lie between the dashed line under the heading and
# the one above the total; each name begins in column 66 (the columns
# before it are ASCII), and a directory's ends in '/'.
_zok_entry_names()
{
    local zok=$1 archive=$2 line in_rows=''
    while IFS= read -r line; do
        if [[ $in_rows ]]; then
            [[ $line == '---------- ---------- -----' ]] && break
            printf '%s\n' "${line:65}"
        elif [[ $line == '---------- ---------- -----  '* ]]; then
            in_rows=1
        fi
    done < <("$zok" l -- "$archive" 2>/dev/null)
}

# Offers the entries of archive that begin with the word being completed,
# each cut after the next '/' past that word: a folder comes before what it
# holds.
_zok_entries()
{
    local zok=$1 archive=$2 typed name rest
    local -A offered=()
    typed=$(dequote "$cur")
    while IFS= read -r name; do
        [[ $name == "$typed"* ]] || continue
        rest=${name:${#typed}}
        [[ $rest ]] || [[ $name != */ ]] || continue # the folder typed
        [[ $rest == */* ]] && name=$typed${rest%%/*}/
        [[ ${offered[$name]} ]] && continue
        offered[$name]=1
        # Where a folder of that name stands here, readline adds the '/'
        # itself (it takes the names for file names); given one, it shows two.
        [[ $name == */ && -d ${name%/} ]] && name=${name%/}
        COMPREPLY+=("$name")
    done < <(_zok_entry_names "$zok" "$archive")
    # Names are quoted as file names are; a folder takes no blank after it,
    # so its entries can follow.
    compopt -o filenames
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == */ ]] && compopt -o nospace
}

_zok()
{
    local cur prev words cword
    _init_completion || return

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'a d t l x cw --help --version' -- "$cur"))
        return
    fi

    # Each command's options, and those of them that take the next word.
    local command=${words[1],,} options valued=''
    case $command in
        a)
            options='-m0 -m1 -m2 -m3 -m4 -m5 -mm -s -z -zb -p --password-file -av -v -j
                -r -u -q -sfx -inst --stub --target -C -L --help --'
            valued='-z -zb --password-file --stub --target -C -av -v -j'
            ;;
        t) options='-q -j -p --password-file --' valued='--password-file -j' ;;
        x) options='-o -n -q -j -p --password-file --' valued='--password-file -j' ;;
        l) options='-p --password-file --' valued='--password-file' ;;
        d) options='--' ;;
        cw) options='-c- -u' ;;
        *) return ;;
    esac

    if [[ " $valued " == *" $prev "* ]]; then
        case $prev in
            -z | -zb | --password-file | --stub) _filedir ;;
            -C) _filedir -d ;;
            --target) COMPREPLY=($(compgen -W 'linux windows' -- "$cur")) ;;
        esac
        return # -av, -v and -j take a name, a size, a number
    fi

    # The words after the command that are not options: the archive first.
    local i word options_done='' placed=()
    for ((i = 2; i < cword; i++)); do
        word=${words[i]}
        if [[ ! $options_done && $word == -?* ]]; then
            if [[ $word == -- && $command != cw ]]; then
                options_done=1
            elif [[ " $valued " == *" $word "* ]]; then
                ((i++))
            fi
        else
            placed+=("$word")
        fi
    done

    if [[ ! $options_done && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    if ((${#placed[@]} == 0)); then
        _filedir
        return
    fi
    local archive
    archive=$(dequote "${placed[0]}")
    __expand_tilde_by_ref archive
    case $command in
        a) _filedir ;;
        cw) ((${#placed[@]} == 1)) && _filedir ;;
        x)
            # The first word after the archive is the destination.
            if ((${#placed[@]} == 1)); then
                _filedir -d
            else
                _zok_entries "$1" "$archive"
            fi
            ;;
        t | l | d) _zok_entries "$1" "$archive" ;;
    esac
} &&
    complete -F _zok zok

_zokconv()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -c | -C | -l | -L | --report)
            _filedir
            return
            ;;
        -j | -J | --shard | --max-depth | --max-inside | --reserve)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-r -r- -n -n- -k -k- -c -l -j -0 --list --shard --report
            --max-depth --max-inside --reserve --version' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _zokconv zokconv
