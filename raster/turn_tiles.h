// Quarter turns of pictures beyond the memory budget (image_rotate), in two passes
// through tiles kept in a line store of their own, so that the source and the tiles are
// each read back from swap once whatever the budget.
//
// A turn in blocks (turn_block.h) reads every source line once per block of turned
// lines: when the source does not stay in memory, every block reads it back from swap
// (an 8000 x 6000 RGB picture turned under a 100 MB ceiling read 82 GB). Here the first
// pass reads the source once, band after band of source lines, and cuts each band into
// tiles, one per block of turned lines (turn_tile), each a line of a temporary store
// that goes to swap like any other. The second pass makes the turned lines block after
// block, each from its column of tiles, and frees each tile once read. A band and a
// block each take a quarter of the budget, within 1 and 64 MiB, cut down so that a tile
// is no larger than the line pool's largest line (kPooledLineMax, 256 KiB).
#pragma once

struct bitmap_t;

// Whether a turn of `source` goes through tiles: the source and its turn do not fit in
// the budget together, and the tiles can go to swap (not embedded, a temporary folder).
bool turn_needs_tiles(const bitmap_t* source);

// `source` turned a quarter turn (direction as image_rotate) into `out`, whose lines it
// writes whole, block by block, and sends to swap when the budget is low. False with
// gblerr set when a line cannot be had (1 unless the line store set another code), or
// with ERR_LOADING when the program began to close: it stops within a band or a block.
// The "Rotation " progress goes from 0 to twice the turned picture's height, a pass
// each.
bool turn_through_tiles(bitmap_t* source, int direction, bitmap_t* out);
