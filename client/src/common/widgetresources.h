#pragma once

// Registers the pictures of the common widgets (message box, tips, confirmation strip, dialog base)
// and of the login dialog.
// The client core is a static library, so its compiled resources are linked in only when something
// calls their initialiser; every widget that uses them calls this first. Safe to call repeatedly.
void zvInitWidgetResources();
