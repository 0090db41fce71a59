#include "duoscope.h"
