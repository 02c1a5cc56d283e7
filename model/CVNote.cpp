#include "model/CVNote.h"

CVNote::CVNote() = default;
CVNote::~CVNote() = default;
