// Stub bodies: the server is filled in on top of this API.
#include "race_server.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace race_server {

struct test_race_server::impl { std::string error; };

void ripemd160(const void*, size_t, uint8_t digest[20]) { for (int i = 0; i < 20; ++i) digest[i] = 0; }
uint32_t password_proof(const std::string&, uint32_t) { return 0; }

test_race_server::test_race_server() : d(new impl) {}
test_race_server::~test_race_server() = default;
bool test_race_server::open(uint16_t port) { return false; }
uint16_t test_race_server::port() const { return 0; }
std::string test_race_server::address() const { return {}; }
const std::string& test_race_server::error() const { return d->error; }
void test_race_server::set_password(const std::string& password) {  }
void test_race_server::set_protocol_version(int version) {  }
void test_race_server::set_capacity(int clients) {  }
void test_race_server::set_first_slot(int slot) {  }
void test_race_server::set_race(const race_setup& race) {  }
void test_race_server::set_race_id(uint32_t id) {  }
void test_race_server::set_wait_for_clients(int clients) {  }
void test_race_server::add_synthetic_rider(const synthetic_rider& rider) {  }
void test_race_server::set_relay(bool on) {  }
void test_race_server::set_state_interval(int tics) {  }
void test_race_server::set_timing_interval(int tics) {  }
void test_race_server::set_send_states(bool on) {  }
void test_race_server::set_redirect_on_hello(const std::string& host, bool wrong_nonce) {  }
void test_race_server::set_accept_uploads(bool on) {  }
void test_race_server::set_answer_keepalive(bool on) {  }
void test_race_server::set_outgoing_filter(std::function<bool(const std::vector<uint8_t>&)> drop) {  }
void test_race_server::poll() {  }
void test_race_server::advance(uint32_t tics) {  }
uint32_t test_race_server::tic() const { return 0; }
void test_race_server::start() {  }
void test_race_server::stop() {  }
bool test_race_server::wait_until(const std::function<bool(test_race_server&)>& pred, double seconds) { return false; }
void test_race_server::send_reliable(int slot, uint8_t type, const std::string& data) {  }
void test_race_server::send_record_raw(int slot, uint32_t sequence, uint8_t type, const std::string& data) {  }
uint32_t test_race_server::next_sequence(int slot) const { return 0; }
void test_race_server::send_command(int slot, const std::string& text) {  }
void test_race_server::send_chat(int slot, const std::string& text) {  }
void test_race_server::send_keepalive_request(int slot) {  }
void test_race_server::send_knockout(int slot, const std::vector<int>& tics) {  }
void test_race_server::send_erode(int slot, uint32_t race_id, int rate) {  }
void test_race_server::send_redirect_command(int slot, const std::string& host) {  }
void test_race_server::send_ready(int slot) {  }
void test_race_server::send_denied(int slot) {  }
void test_race_server::send_gate_times(int slot, uint32_t race_id, const std::vector<gate_time>& times) {  }
void test_race_server::send_erosion(int slot, uint32_t race_id, const std::string& message) {  }
void test_race_server::send_script_message(int slot, const std::string& text) {  }
void test_race_server::send_server_text(int slot, const std::string& text) {  }
void test_race_server::send_disconnected(int slot) {  }
void test_race_server::send_redirect_datagram(int slot, uint32_t nonce, const std::string& host) {  }
void test_race_server::send_raw(int slot, const std::vector<uint8_t>& bytes) {  }
void test_race_server::send_raw_to_port(uint16_t port, const std::vector<uint8_t>& bytes) {  }
void test_race_server::restart_race(const race_setup& race) {  }
uint32_t test_race_server::race_id() const { return 0; }
std::vector<datagram> test_race_server::received() const { return {}; }
std::vector<datagram> test_race_server::received_of(uint8_t type) const { return {}; }
int test_race_server::received_count(uint8_t type) const { return 0; }
std::vector<datagram> test_race_server::sent() const { return {}; }
int test_race_server::sent_count(uint8_t type) const { return 0; }
std::vector<record> test_race_server::records() const { return {}; }
std::vector<record> test_race_server::records_of(uint8_t type) const { return {}; }
std::vector<upload> test_race_server::uploads() const { return {}; }
std::vector<client_view> test_race_server::clients() const { return {}; }
bool test_race_server::client(int slot, client_view* out) const { return false; }
std::vector<std::string> test_race_server::events() const { return {}; }
void test_race_server::clear_received() {  }

} // namespace race_server
