#include "BatchConversion.h"
