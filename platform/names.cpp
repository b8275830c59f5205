// Interned names live in one list ordered by strcmp; nodes are never freed.
#include "platform/names.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Interning walks the list from g_names and either returns the text already stored or links in a
// new node at its sorted place. The loose comparison leaves the list alone and folds both strings
// one character at a time. Nothing here takes a lock, so callers must not intern from two threads
// at once.
struct name_node {
    name_node* next;
    char text[1];
};

name_node* g_names = nullptr;

int loose_char(unsigned char c)
{
    if (isspace(c) || c == '_')
        c = ' ';
    return tolower(c);
}

} // namespace

const char* intern_name(const char* text)
{
    // Points at the pointer leading to the current node, so inserting at the head, middle or end
    // is the same two assignments.
    name_node** link = &g_names;
    while (*link) {
        int order = strcmp((*link)->text, text);
        if (order == 0)
            return (*link)->text;
        if (order > 0)
            break;
        link = &(*link)->next;
    }
    size_t len = strlen(text);
    // text[1] already counts the terminator, so len extra bytes are enough.
    auto* node = static_cast<name_node*>(malloc(sizeof(name_node) + len));
    if (!node)
        return nullptr;
    memcpy(node->text, text, len + 1);
    node->next = *link;
    *link = node;
    return node->text;
}

int names_equal_loose(const char* a, const char* b)
{
    while (*a && *b) {
        int ca = loose_char(static_cast<unsigned char>(*a));
        int cb = loose_char(static_cast<unsigned char>(*b));
        if (ca != cb)
            return ca - cb;
        ++a;
        ++b;
    }
    // At least one string has ended here: "ab" against "abc" gives 0 - 99 = -99, and only two
    // ended strings give 0.
    return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}
