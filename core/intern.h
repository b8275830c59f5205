// Interned texts: one stored copy of each distinct text, kept for the whole
// run, so equal names share one pointer and are never freed by their users.
// Main thread only.
#pragma once

// The stored copy of a text equal to text (exact bytes, case counts), added on
// first sight. Running out of memory for the copy is fatal; when only the
// table cannot grow, the copy is returned but not remembered. Null for null.
const char* intern_text(const char* text);

// Frees every stored copy and the table, at shutdown. Pointers handed out
// before are dead afterwards.
void free_interned_texts();
