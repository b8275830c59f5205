// The platform options, read once from VEMB_OPTIONS as "[name:value]" items.
#pragma once

// Boolean option: "yes]"/"on]" give 1, "no]"/"off]" give 0; absent gives the
// default silently; anything else logs "unrecognized setting for %s\n" and
// gives the default.
int option_bool(const char* name, int default_value);

// Decimal integer option (optional sign); absent or no digits give the default
// (the latter with the same log line as option_bool).
int option_int(const char* name, int default_value);

// Forgets the options text so the next query reads VEMB_OPTIONS again. Tests only.
void options_reset();
