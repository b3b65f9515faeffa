// The kernel of a quarter turn (image_rotate): a block of turned lines made from the
// source lines, read through their kept addresses (source_lines.h).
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
// read from the top down (counter-clockwise); a source line the image cannot give reads
// as zeros.
void turn_block(source_lines& lines, const bitmap_t* source, int direction, int first,
                int count, uint8_t* block, bitmap_t* out);
