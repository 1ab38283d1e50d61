#include "app/globals.h"

// One translation unit keeps the construction order fixed.
PoiDatabase gDatabase;
PtrList<PoiGroup> gGroups;
