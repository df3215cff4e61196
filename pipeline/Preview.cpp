#include "Preview.h"
