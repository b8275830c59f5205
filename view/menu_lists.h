// List pages, choosers and appearance lists: the 20-row page shared by the
// chooser page (screen 2), the demo playback list (3) and the points-series
// list (4); the chooser that picks an item of a choice from its full list;
// the key handler of the Track row; and the lists of texture variants that
// the appearance choices offer.
#pragma once

#include "core/dyn_array.h"
#include "view/widgets.h"

#include <cstdint>

constexpr int kPageRows = 20;

// One list screen's page: its index and the 20 page rows (a row whose label
// is null is empty and drawn hidden).
struct list_page {
    int page;
    menu_button rows[kPageRows];
};

// Label of list entry i.
typedef const char* (*list_label_fn)(int index);

// Fills the page rows with page `page` of the list, clamped to the pages
// there are (at least one; a negative request gives 0).
void fill_page(list_page* p, list_label_fn label, int count, int page);
// Rows filled on the current page.
int page_filled_rows(const list_page* p, int count);

// The width of a list screen's page buttons and rows (line units).
constexpr float kListWidth = 41.9967f;

// Draws a list screen's "Prev Page", page rows and "Next Page" below its
// back button, with the pen on the back button: 0.33 in, one row step
// apart, the page rows 1 + 2 borders apart. "Next Page" so ends a line
// above the window's bottom edge, clear of the build stamp on that line.
// A null prev or next is drawn hidden, as is a row without a label.
// first_row is the index of the page's first row (prev's is one less,
// next's 20 more); fields 1 draws the rows in the alternating row colours,
// 0 as plain buttons. Leaves the pen on "Next Page".
void draw_list_page(menu_button* prev, list_page* page, int first_row, menu_button* next, int fields, pen2* pen,
                    const pen2& scale);

// The list-screen selection rule of screens 2 and 3: a candidate on an empty
// page row moves on in its direction (down for codes other than "up"), then
// is clamped to 0..last. first_row is the first page row's index.
int list_candidate(int candidate, int direction, int first_row, int filled, int last);

// The chooser page (screen 2).
typedef void (*chooser_callback)(int index);
struct chooser_page_state {
    menu_choice* target;
    chooser_callback callback;
    const char* title;
    int return_screen;
    list_page list;
    menu_button cancel;
    menu_button prev_page;
    menu_button next_page;
};
extern chooser_page_state chooser_page;

void open_chooser(menu_choice* target, const char* title, chooser_callback callback);
// The usual callback: the chosen index becomes the target's current item.
void set_menu_choice(int index);
// The Bike chooser's callback: a new bike lists its "Bike Graphics" again.
void on_bike_choice_changed(int index);
// The Track row: enter, keypad enter and a click open the chooser; other
// codes go to the choice.
void track_chooser_key(uint32_t code);

// Rebuilds an appearance list: entry 0 "default" with no file, then every
// indexed ".png" (not "_norm.png" or "_spec.png") whose base name begins
// with the prefix: file "@" + indexed name, name the base name less prefix
// and ".png". Both arrays hold const char* (interned); created on first use.
void list_skin_variants(dyn_array* files, dyn_array* names, const char* prefix);

// The same over a given null-terminated name list in place of the file
// index (tests).
void list_skin_variants_from(dyn_array* files, dyn_array* names, const char* prefix, const char* const* list);

// The four appearance choices' lists (body, head, bike, wheels).
extern dyn_array appearance_files[4];
extern dyn_array appearance_names[4];
// The texture file of an appearance choice's current item; null for
// "default".
const char* appearance_file(int which);
// Lists the variants of appearance choice `which` again and points the
// choice at them, keeping the current item by name when it is still there.
void relist_appearance(int which);

void init_list_menus();
void free_list_menus();
