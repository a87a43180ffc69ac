// stream_codes.cpp - the fixed code tables of the packed stream.
//
// Length codes grow by doubling groups of four (one extra bit more per
// group), distance codes by pairs, short distances cover 1..256 in eight
// steps. Each table is what the decoder reads; test_pack checks the inverse
// lookups in stream_codes.h against them.
#include "pack/stream_codes.h"

namespace zok::pack {

const CodeEntry length_codes[28] = {
    {0, 0},   {1, 0},   {2, 0},   {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},
    {8, 1},   {10, 1},  {12, 1},  {14, 1},  {16, 2},  {20, 2},  {24, 2},  {28, 2},
    {32, 3},  {40, 3},  {48, 3},  {56, 3},  {64, 4},  {80, 4},  {96, 4},  {112, 4},
    {128, 5}, {160, 5}, {192, 5}, {224, 5},
};

const CodeEntry distance_codes[32] = {
    {0, 0},      {1, 0},      {2, 0},      {3, 0},      {4, 1},      {6, 1},
    {8, 2},      {12, 2},     {16, 3},     {24, 3},     {32, 4},     {48, 4},
    {64, 5},     {96, 5},     {128, 6},    {192, 6},    {256, 7},    {384, 7},
    {512, 8},    {768, 8},    {1024, 9},   {1536, 9},   {2048, 10},  {3072, 10},
    {4096, 11},  {6144, 11},  {8192, 12},  {12288, 12}, {16384, 13}, {24576, 13},
    {32768, 14}, {49152, 14},
};

const CodeEntry short_codes[8] = {
    {0, 2}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}, {128, 6}, {192, 6},
};

} // namespace zok::pack
