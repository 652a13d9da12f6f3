#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own artwork, drawn at run time: the splash picture and the program icon.
QPixmap splashPicture(int width, int height);
QPixmap programIconPixmap(int size);
QIcon programIcon();
