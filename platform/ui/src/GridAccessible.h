// Internal to the ui layer, not part of its API (platform/ui/include holds that).
// GridAccessible: the grid's view as assistive technology reads it, a table
// of cells under a row of column titles, each row led by its indicator.
//
// Its children are numbered row by row with the titles first and each
// row's indicator first in its row: child 0 is the corner, 1..columns the
// titles, then for each row its indicator and its cells. A child's
// interface is made when first asked for and kept until the rows change
// (any row in, out or reset: a number then stands for another cell).
// Names and descriptions are the grid model's (its accessible text and
// description roles, the titles' and indicators' header data), so a screen
// reader hears what the tooltips say.
#pragma once

class QModelIndex;

// Makes GridView's interface for assistive technology; installed once.
void InstallGridAccessible();

// The child number of the cell at `index` in its view's interface.
int GridAccessibleChild(const QModelIndex& index);
