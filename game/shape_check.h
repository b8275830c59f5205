// The stock-shape check: the seven collision shapes of the stock bike and
// rider digested together and compared with the digests of the shapes we
// ship. A mismatch (modified or missing shapes) only forbids joining a
// server, whose races assume the stock shapes.
#pragma once

// The files in digest order.
extern const char* const kStockShapeFiles[7];

// RIPEMD-160 of the seven files read in order in blocks of 1024 bytes (a file
// that does not open adds nothing), as 40 lower-case hex digits.
void stock_shape_digest(char hex[41]);

// 1 when the digest is one of the expected ones; logs "Fixed file mismatch"
// otherwise.
int check_stock_shapes();
