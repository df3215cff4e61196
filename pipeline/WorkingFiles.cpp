#include "WorkingFiles.h"
