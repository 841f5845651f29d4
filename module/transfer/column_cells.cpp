#include "module/transfer/column_mapping.h"
