#include "Preview.h"

void ConverterWindow::PreviewButtonClick() {}
