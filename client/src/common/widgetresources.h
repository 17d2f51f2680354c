#pragma once

// Registers the client's compiled-in resources: the pictures of the common widgets and the login
// dialog, the style sheets and skins, the window icon, the home pages' pictures, the
// classroom video views' covers and cursors, the classroom bars' pictures, the screen share's
// pictures, and the translations.
// The client core is a static library, so its compiled resources are linked in only when something
// calls their initialiser; every widget that uses them calls this first. Safe to call repeatedly.
void zvInitWidgetResources();
