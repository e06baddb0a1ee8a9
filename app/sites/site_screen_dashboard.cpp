// The dashboard of a box site: its live lists, its boxes and their notes. These
// are operations of the site page's record (site_screen.h).
#include "sites/site_screen.h"

namespace quel {

// The live lists (orders received and placed, my services, the catalogue and the
// business-orders switch) come with the dashboard's boxes; until they are there a
// box site has nothing live to load.
QCoro::Task<void> SiteScreenState::loadLive() { co_return; }

// The user's own Rar Uri comes with the Rar Uri box.
QCoro::Task<void> SiteScreenState::loadOwn() { co_return; }

// The box a note belongs in comes with the boxes; until then no box holds notes.
QString SiteScreenState::secOf(const SiteItem &) const { return {}; }

} // namespace quel
