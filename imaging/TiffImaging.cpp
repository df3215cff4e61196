#include "TiffImaging.h"
