#include "protocol/validators.h"
