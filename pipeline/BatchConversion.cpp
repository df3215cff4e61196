#include "BatchConversion.h"

#include "ConverterWindow.h"

void ConverterWindow::ConvertButtonClick() {}
