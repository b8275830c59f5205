// The server's text commands (record 24) and the file upload. No command
// runs anything or writes a file: they set a handful of race values, queue
// a redirect shown to the player ten seconds ahead, or move the upload on.
// Uploads send only the file the player named in the console, one part of
// 256 bytes every 0.25 s and only while the queue has room.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/hooks.h"
#include "net/net_local.h"
#include "net/net_reliable.h"
#include "race/session.h"
#include "race/running_order.h"
#include "race/track_load.h"
#include "replay/demo_record.h"
#include "riders/race_fields.h"
#include "riders/rider.h"
#include "riders/rider_setup.h"

namespace {

file_stream* upload_stream = nullptr;
char upload_text[1100];
int upload_ready = 0;
double next_part_time = 0.0;

// The upload reads its next part only while the queue holds fewer records
// than this, so a long file never piles up in memory.
constexpr int kUploadQueueRoom = 2;

bool is_blank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

const char* skip_blanks(const char* p)
{
    while (is_blank(*p))
        ++p;
    return p;
}

// 1 when the line (after blanks) starts with the word, followed by white
// space or the end.
bool first_word_is(const char* line, const char* word)
{
    line = skip_blanks(line);
    size_t n = strlen(word);
    return strncmp(line, word, n) == 0 && (line[n] == '\0' || is_blank(line[n]));
}

// A decimal integer as "%d" reads it, held to the int range; 0 when none.
bool read_int(const char** p, long long* out)
{
    char* end = nullptr;
    errno = 0;
    long long v = strtoll(*p, &end, 10);
    if (end == *p)
        return false;
    *out = v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v;
    *p = end;
    return true;
}

bool read_finite(const char* text, const char* prefix, float* out)
{
    size_t n = strlen(prefix);
    if (strncmp(text, prefix, n) != 0)
        return false;
    char* end = nullptr;
    float v = strtof(text + n, &end);
    if (end == text + n || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

void no_arcade()
{
    net_get_services().set_arcade_forbidden(1);
    for (int k = 0; k < rider_slot_count; ++k)
        if (rider_slots[k] && slot_status[k] == slot_local_human)
            rider_set_arcade(rider_slots[k], 0);
}

void knockout(const char* text)
{
    const char* p = skip_blanks(text) + strlen("knockout");
    long long last = 0;
    for (int i = 0; i < knockout_table_size; ++i) {
        long long v;
        if (read_int(&p, &v))
            last = v < 0 ? 0 : v > kKnockoutMostTics ? kKnockoutMostTics : v;
        knockout_tics[i] = int(last);
    }
}

void erode(const char* text)
{
    const char* p = skip_blanks(text) + strlen("erode");
    long long id, rate;
    if (!read_int(&p, &id) || !read_int(&p, &rate)) {
        core_show_message("Malformed erode command received");
        return;
    }
    if (id != race_id)
        return;
    if (session.erosion_rate == -1 && rate == 0) {
        session.erosion_rate = 0;
        return;
    }
    int r = int(rate < 0 ? 0 : rate > kMaxErosionRate ? kMaxErosionRate : rate);
    session.erosion_rate = r;
    char chunk[32];
    int n = snprintf(chunk, sizeof chunk, "erode %d", r);
    demo_write_record(demo_chunk_erode, chunk, n);
    // The ground of this track is no longer the file's: the next load of it
    // reads the file again.
    if (r > 0)
        track_state.force_reload = 1;
}

void close_upload()
{
    if (upload_stream)
        file_close(upload_stream);
    upload_stream = nullptr;
}

void redirect(const char* text)
{
    const char* p = skip_blanks(text) + strlen("redirect");
    p = skip_blanks(p);
    char host[kServerHostRoom];
    int n = 0;
    for (; p[n] && n < kServerHostRoom - 1; ++n)
        host[n] = (unsigned char)p[n] < 32 || p[n] == 127 ? ' ' : p[n];
    while (n > 0 && is_blank(host[n - 1]))
        --n;
    host[n] = '\0';
    memcpy(net.pending_redirect, host, size_t(n) + 1);
    net.redirect_time = net.clock + kRedirectDelaySeconds;
    net.redirect_leaving = 0;
    core_show_messagef("Redirecting to '%s' in 10 seconds", host);
}

} // namespace

void upload_reset()
{
    close_upload();
    upload_text[0] = '\0';
    upload_ready = 0;
    next_part_time = 0.0;
}

void handle_server_command(const char* text)
{
    float v;
    if (strcmp(text, "no_arcade") == 0)
        no_arcade();
    else if (read_finite(text, "off_course_bias", &v))
        off_course_bias = v;
    else if (read_finite(text, "off_course_scale", &v))
        off_course_scale = v;
    else if (first_word_is(text, "knockout"))
        knockout(text);
    else if (first_word_is(text, "erode"))
        erode(text);
    else if (strcmp(text, "sendready") == 0)
        upload_ready = 1;
    else if (first_word_is(text, "senddenied")) {
        core_show_message("Send file denied");
        upload_ready = 0;
        close_upload();
        upload_text[0] = '\0';
    } else if (first_word_is(text, "redirect"))
        redirect(text);
}

int net_start_upload(const char* name)
{
    if (upload_stream) {
        close_upload();
        core_show_message("Stopping previous transfer");
    }
    snprintf(upload_text, sizeof upload_text, "@outgoing/%s", name);
    upload_stream = file_open(upload_text, "rb");
    if (!upload_stream) {
        upload_text[0] = '\0';
        core_show_message("Can't open file");
        return 1;
    }
    snprintf(upload_text, sizeof upload_text, "namefile %s", name);
    if (server_socket != -1)
        net_send_reliable(rec_command, "sendfile", 8);
    else
        core_show_message("Not connected to server");
    core_show_message("Sending file");
    return 1;
}

void upload_step()
{
    if (!upload_ready || !upload_stream || net.clock < next_part_time || reliable_queued() >= kUploadQueueRoom)
        return;
    next_part_time = net.clock + kUploadPartSeconds;
    uint8_t part[10 + kUploadPartBytes];
    memcpy(part, "sendpart -", 10);
    size_t n = file_read(upload_stream, part + 10, kUploadPartBytes);
    if (n > 0) {
        net_send_reliable(rec_command, part, int(10 + n));
        return;
    }
    close_upload();
    net_send_reliable(rec_command, upload_text, int(strlen(upload_text)));
}

int upload_open()
{
    return upload_stream != nullptr;
}
