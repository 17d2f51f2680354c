#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// Qt 5's accessible interface of a list or table view counts the rows of the model's top level but
// makes its cells under the view's root index: a view whose root lies elsewhere (the file chooser's
// list, rooted at a folder not read yet, on a model of four columns) claims children it cannot make,
// warns "QAccessibleTable::child: Invalid index" for each and hands the reader's bridge a null child.
// Its cached cells also outlive rows that moved. Ours counts and makes the same children, the rows
// under the root index (one column for a list, the shown header and every column for a table), checks
// a cached cell against its place before handing it out, and its cells turn invalid with their row or
// their view. A cell's action does what a click does, and its index widget (a row drawn by a widget)
// is its child, so the row's buttons are in the tree too.
namespace AccessibleItemViews {
// An accessibility factory: installed by AccessibleButtons::install().
QAccessibleInterface* create(const QString& className, QObject* object);
}  // namespace AccessibleItemViews
