#include "platform/store/EntityMapping.h"
