#pragma once

class QBoxLayout;
class QWidget;

// Moves the items of a page's column above `until` into two parts of a TwoPartBar at their place:
// those before the item holding `secondFrom`, and that item with the rest. The two stand side by
// side where the page's width holds both and one below the other where not, so a wide screen
// keeps the height for the page's grids.
void arrangeTopRows(QBoxLayout* column, QWidget* secondFrom, QWidget* until);
