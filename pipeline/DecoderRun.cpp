#include "DecoderRun.h"

#include "ConverterWindow.h"

bool ConverterWindow::CheckDecoder() { return false; }
bool ConverterWindow::RunDecoder() { return false; }
