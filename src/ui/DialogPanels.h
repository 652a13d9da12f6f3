#pragma once

class QFrame;
class QLabel;
class QString;
class QWidget;

// Centred bold caption that takes the focus only on a click (so Tab skips it).
QLabel* boldCaption(const QString& text, QWidget* parent);

// A dialog's bold heading on a raised panel, as tall as its text.
QLabel* raisedHeading(const QString& text, QWidget* parent);

// A grey panel of check boxes whose texts stay legible while the boxes are disabled.
QFrame* greyPanel(QWidget* parent);
