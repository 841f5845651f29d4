#include "module/transfer/table_to_engine.h"
