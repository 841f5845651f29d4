#include "module/transfer/engine_to_table.h"
