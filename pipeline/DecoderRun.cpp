#include "DecoderRun.h"
