// The update-check records are plain data with no JSON form of their own;
// this unit only makes sure the header stands on its own.
#include "model/update.h"
