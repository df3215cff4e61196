#include "GifEncoder.h"
