#include "platform/store/PropertyDescription.h"
