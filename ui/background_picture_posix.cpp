// Native twin for the sanitizer build: there is nothing to paint on.
#include "ui/background_picture.h"

void load_background_picture() {}
