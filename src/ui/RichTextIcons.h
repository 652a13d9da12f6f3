#pragma once

#include <QIcon>

// Small drawings for the rich-text tool buttons (no image files: each is painted on a pixmap).
// The name is the command's icon key; an unknown key gives a null icon and the button shows its text.
QIcon richTextIcon(const char* key);
