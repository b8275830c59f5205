// Page fill and the list-screen selection rule, the chooser page with its
// callbacks, the Track row's key handler and the appearance-variant lists.
#include "view/menu_lists.h"

#include "core/alloc.h"
#include "core/fatal.h"
#include "core/file_index.h"
#include "core/intern.h"
#include "game/program.h"
#include "game/setups.h"
#include "game/text_util.h"
#include "view/menu_race.h"
#include "view/menus_local.h"

#include <cstdio>
#include <cstring>

// Runs the page that picks one entry from a long list, and keeps the texture lists behind the
// appearance choices. open_chooser records the target choice, the callback and the screen to go
// back to; chooser_key then moves the selection, turns pages through fill_page, and on a pick
// returns to that screen and hands the callback the entry's index in the whole list. The file and
// name arrays run in parallel, so one index serves both. The choices point straight into the name
// arrays, which is why relist_appearance renews those pointers after each rebuild.
chooser_page_state chooser_page;
dyn_array appearance_files[4];
dyn_array appearance_names[4];

namespace {

// Row 0 is Cancel and row 1 "Prev Page"; "Next Page" follows the page rows at kChooserLastRow.
constexpr int kChooserFirstRow = 2;
// Page rows sit 1 + 2 borders apart (their frames touch), the page buttons
// one row step from their neighbours.
constexpr float kPageRowStep = 1.0f + 2.0f * frame_border;

const char* const kAppearancePrefixes[3] = {"rider_body-", "rider_head-", "wheels-"};

// Holds one entry more than there are rows; it stays null and ends the list.
const hit_rect* chooser_rect_list[kChooserLastRow + 2];

const char* chooser_label(int index)
{
    const menu_choice* c = chooser_page.target;
    return c && c->items && index >= 0 && index < c->count ? c->items[index] : nullptr;
}

int chooser_count()
{
    return chooser_page.target ? chooser_page.target->count : 0;
}

void ensure_array(dyn_array* a)
{
    // A zero element_size marks a global array that was never set up; one already in use keeps its
    // storage.
    if (a->element_size == 0)
        dyn_array_init(a, int(sizeof(const char*)));
}

void append_pair(dyn_array* files, dyn_array* names, const char* file, const char* name)
{
    if (!dyn_array_append(files, &file))
        return;
    if (!dyn_array_append(names, &name))
        --files->count; // the pair stays whole: drop the file again
}

// The prefix of appearance list `which`: fixed for body, head and wheels,
// the Bike choice's own for the bike graphics.
const char* appearance_prefix(int which)
{
    if (which == 2) {
        int bike = bike_choice.current;
        return bike >= 0 && bike < kBikeModels ? kBikeSkinPrefixes[bike] : "";
    }
    // Wheels are choice 3 but sit at index 2 here, because the bike choice has no fixed prefix.
    return kAppearancePrefixes[which < 2 ? which : 2];
}

} // namespace

void fill_page(list_page* p, list_label_fn label, int count, int page)
{
    // Rounds up: 45 entries make (45 + 19) / 20 = 3 pages, and page 2 shows entries 40 to 44 above
    // 15 rows with null labels.
    int pages = count > 0 ? (count + kPageRows - 1) / kPageRows : 1;
    if (page > pages - 1)
        page = pages - 1;
    if (page < 0)
        page = 0;
    p->page = page;
    for (int k = 0; k < kPageRows; ++k) {
        int entry = page * kPageRows + k;
        p->rows[k].label = entry < count ? label(entry) : nullptr;
    }
}

int page_filled_rows(const list_page* p, int count)
{
    int n = count - p->page * kPageRows;
    return n < 0 ? 0 : n > kPageRows ? kPageRows : n;
}

int list_candidate(int candidate, int direction, int first_row, int filled, int last)
{
    // With first_row 2 and 5 filled rows, candidate 7 going down walks past row 21 to 22, the row
    // after the page; candidate 21 going up stops at 6, the last filled row.
    while (candidate >= first_row + filled && candidate <= first_row + kPageRows - 1)
        candidate += direction;
    if (candidate > last)
        candidate = last;
    if (candidate < 0)
        candidate = 0;
    return candidate;
}

void open_chooser(menu_choice* target, const char* title, chooser_callback callback)
{
    chooser_page.target = target;
    chooser_page.title = title;
    chooser_page.callback = callback;
    // Read before menu_go switches screens, so that it still names the screen the chooser was
    // opened from.
    chooser_page.return_screen = current_menu;
    menu_go(menu_chooser);
    // Needs the target set above, since chooser_label and chooser_count both read it.
    fill_page(&chooser_page.list, chooser_label, chooser_count(), 0);
}

void set_menu_choice(int index)
{
    if (chooser_page.target)
        chooser_page.target->current = index;
}

void on_bike_choice_changed(int index)
{
    if (index == bike_choice.current)
        return;
    // Must come before the relisting, because appearance_prefix takes the prefix from the current
    // bike.
    bike_choice.current = index;
    relist_appearance(2);
    // relist_appearance tries to keep the old item by name; a new bike starts at "default"
    // regardless.
    appearance_choices[2].current = 0;
    menu_hooks.rebuild_bike_variants();
    // A new bike is a new look: the server hears of it again.
    appearance_changed = 1;
}

void track_chooser_key(uint32_t code)
{
    if (menu_code_is_enter(code) || menu_code_is(code, named_key_cursor_left)) {
        open_chooser(&track_menu_choice, "Choose Track", set_menu_choice);
        return;
    }
    choice_key(&track_menu_choice, code);
}

const hit_rect* const* chooser_rows()
{
    if (!chooser_rect_list[0]) {
        chooser_rect_list[0] = &chooser_page.cancel.rect;
        chooser_rect_list[1] = &chooser_page.prev_page.rect;
        for (int k = 0; k < kPageRows; ++k)
            chooser_rect_list[kChooserFirstRow + k] = &chooser_page.list.rows[k].rect;
        chooser_rect_list[kChooserLastRow] = &chooser_page.next_page.rect;
    }
    return chooser_rect_list;
}

void draw_list_page(menu_button* prev, list_page* page, int first_row, menu_button* next, int fields, pen2* pen,
                    const pen2& scale)
{
    advance_text_pen(pen, 0.33f, -kMenuRowStep);
    if (prev)
        draw_button(prev, menu_selection == first_row - 1, *pen, scale, kListWidth, 0.0f);
    for (int k = 0; k < kPageRows; ++k) {
        advance_text_pen(pen, 0.0f, k == 0 ? -kMenuRowStep : -kPageRowStep);
        menu_button* row = &page->rows[k];
        bool selected = menu_selection == first_row + k;
        // Drops the area left by a fuller page, so the pointer cannot hit an empty row.
        if (!row->label)
            clear_hit_rect(&row->rect);
        else if (fields)
            draw_field(row, selected, *pen, scale, kListWidth, 0.0f, k);
        else
            draw_button(row, selected, *pen, scale, kListWidth, 0.0f);
    }
    advance_text_pen(pen, 0.0f, -kMenuRowStep);
    if (next)
        draw_button(next, menu_selection == first_row + kPageRows, *pen, scale, kListWidth, 0.0f);
}

void draw_chooser()
{
    pen2 pen, scale;
    begin_titled_screen(chooser_page.title ? chooser_page.title : "", &chooser_page.cancel, &pen, &scale);
    draw_list_page(&chooser_page.prev_page, &chooser_page.list, kChooserFirstRow, &chooser_page.next_page, 1, &pen,
                   scale);
    end_overlay_2d();
}

void chooser_key(uint32_t code)
{
    int direction = menu_code_is(code, named_key_up) ? -1 : 1;
    int filled = page_filled_rows(&chooser_page.list, chooser_count());
    // The selection is settled first, then the same code is offered to the button on the row it
    // landed on.
    int row = list_candidate(menu_candidate(code), direction, kChooserFirstRow, filled, kChooserLastRow);
    menu_selection = row;
    if (row == 0) {
        if (button_key(&chooser_page.cancel, code))
            menu_go(chooser_page.return_screen);
        return;
    }
    if (row == 1 || row == kChooserLastRow) {
        menu_button* b = row == 1 ? &chooser_page.prev_page : &chooser_page.next_page;
        // The selection stays on the page button, so repeated presses keep turning; fill_page
        // clamps at both ends of the list.
        if (button_key(b, code))
            fill_page(&chooser_page.list, chooser_label, chooser_count(),
                      chooser_page.list.page + (row == 1 ? -1 : 1));
        return;
    }
    menu_button* r = &chooser_page.list.rows[row - kChooserFirstRow];
    if (!r->label || !button_key(r, code))
        return;
    // On page 1, row 5 gives 1 * 20 + (5 - 2) = 23.
    int index = chooser_page.list.page * kPageRows + (row - kChooserFirstRow);
    // The screen changes before the callback runs, so a callback that opens another screen has the
    // last word.
    menu_go(chooser_page.return_screen);
    if (chooser_page.callback)
        chooser_page.callback(index);
}

void list_skin_variants(dyn_array* files, dyn_array* names, const char* prefix)
{
    list_skin_variants_from(files, names, prefix, get_file_list());
}

void list_skin_variants_from(dyn_array* files, dyn_array* names, const char* prefix, const char* const* list)
{
    ensure_array(files);
    ensure_array(names);
    // Entry 0 pairs a null file with "default", which keeps the two arrays in step from the start.
    files->count = 0;
    names->count = 0;
    append_pair(files, names, nullptr, "default");
    size_t prefix_length = strlen(prefix);
    for (int i = 0; list && list[i]; ++i) {
        const char* name = list[i];
        if (!ends_with(name, ".png") || ends_with(name, "_norm.png") || ends_with(name, "_spec.png"))
            continue;
        const char* slash = strrchr(name, '/');
        const char* base = slash ? slash + 1 : name;
        if (strncmp(base, prefix, prefix_length) != 0)
            continue;
        // Two extra characters: the leading "@" and the terminating zero.
        size_t file_room = strlen(name) + 2;
        char* file = static_cast<char*>(alloc_or_die(file_room));
        snprintf(file, file_room, "@%s", name);
        // The 4 is the length of ".png": "rider_body-red.png" has 18 characters, less 11 for the
        // prefix and 4 leaves 3, "red".
        size_t variant_length = strlen(base) - prefix_length - 4;
        char* variant = static_cast<char*>(alloc_or_die(variant_length + 1));
        memcpy(variant, base + prefix_length, variant_length);
        variant[variant_length] = 0;
        // The arrays keep the interned pointers, so both scratch buffers can be freed at once.
        append_pair(files, names, intern_text(file), intern_text(variant));
        checked_free(file);
        checked_free(variant);
    }
}

const char* appearance_file(int which)
{
    if (which < 0 || which > 3)
        return nullptr;
    const menu_choice& c = appearance_choices[which];
    const dyn_array& files = appearance_files[which];
    // Covers "default" at index 0 and also an index beyond a list that has become shorter.
    if (c.current <= 0 || c.current >= files.count)
        return nullptr;
    return *static_cast<const char* const*>(dyn_array_at(&files, c.current));
}

void relist_appearance(int which)
{
    menu_choice& c = appearance_choices[which];
    // Taken before the rebuild, which empties the array that c.items points into; the text itself
    // is interned and outlives it.
    const char* was = c.items && c.current >= 0 && c.current < c.count ? c.items[c.current] : nullptr;
    list_skin_variants(&appearance_files[which], &appearance_names[which], appearance_prefix(which));
    // Appending may have moved the array's storage, so the pointer and count are taken afresh.
    c.items = static_cast<const char* const*>(appearance_names[which].data);
    c.count = appearance_names[which].count;
    c.current = 0;
    // The name from the setup is used only when the choice had no valid item before, as on the
    // first listing.
    if (was)
        choice_select_by_name(&c, was);
    else if (setup_texture_names[which][0])
        choice_select_by_name(&c, setup_texture_names[which]);
}

void init_list_menus()
{
    chooser_page.cancel.label = "Cancel";
    chooser_page.prev_page.label = "Prev Page";
    chooser_page.next_page.label = "Next Page";
    for (int i = 0; i < 4; ++i)
        relist_appearance(i);
}

void free_list_menus()
{
    for (int i = 0; i < 4; ++i) {
        // The choices let go of the name arrays before these are freed, so none is left with a
        // dangling pointer.
        appearance_choices[i].items = nullptr;
        appearance_choices[i].count = 0;
        dyn_array_free(&appearance_files[i]);
        dyn_array_free(&appearance_names[i]);
    }
}

void reset_list_menus()
{
    // Clearing wipes the labels too, hence their renewal; the addresses in chooser_rect_list stay
    // valid because the page object itself does not move.
    chooser_page = {};
    chooser_page.cancel.label = "Cancel";
    chooser_page.prev_page.label = "Prev Page";
    chooser_page.next_page.label = "Next Page";
}
