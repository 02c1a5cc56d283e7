#include "platform/store/PersistentStore.h"
