#include "module/api/transfer_options.h"
