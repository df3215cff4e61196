#include "WorkingFiles.h"

#include "ConverterWindow.h"

void ConverterWindow::DeleteTempFiles() {}
