// The kernel of a quarter turn (image_rotate): a block of turned lines made from the
// source lines, read through their kept addresses (source_lines.h), and a tile of turned
// line pieces made from a band of source lines (turn_tiles.h).
#pragma once
#include <cstddef>
#include <cstdint>

struct bitmap_t;
class source_lines;

// Turned lines made at a time for turned lines of `line_bytes` bytes: a block of about
// 256 KiB, which stays in the processor's cache while it fills (within 8 and 256 lines).
int turn_block_lines(size_t line_bytes);

// Lines [first, first + count) of `source` turned a quarter turn (direction 1
// counter-clockwise, any other value clockwise) into `out`, every plane, made in
// `block` (count x height x planes bytes) and then copied out line by line. Line j of
// the turn is source column j read from the bottom up (clockwise), or column width-1-j
// read from the top down (counter-clockwise). False, with nothing written to `out`,
// when a source line comes back null; false when a line of `out` cannot be had.
bool turn_block(source_lines& lines, const bitmap_t* source, int direction, int first,
                int count, uint8_t* block, bitmap_t* out);

// The same turn of source lines [y0, y0 + rows) alone, given by their addresses (`band`,
// rows of width x planes bytes, all valid meanwhile): for each turned line j of
// [first, first + count), every plane, the `rows` samples that those source lines give
// it, in the turned line's order, into `tile` (count x planes x rows bytes: turned line
// b's plane p at (b x planes + p) x rows). In turned line j they lie from sample y0
// (counter-clockwise) or from height - y0 - rows (clockwise).
void turn_tile(const uint8_t* const* band, int rows, const bitmap_t* source, int direction,
               int first, int count, uint8_t* tile);
