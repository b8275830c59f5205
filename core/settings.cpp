// The one settings record, with its built-in defaults.
#include "core/settings.h"

settings_record settings;
