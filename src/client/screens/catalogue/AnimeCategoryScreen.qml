import Quillora.Catalogue  // this module's own C++ types

// The "Anime" page: anime series and anime films.
CategoryScreen {
    pageName: "Anime"
    sections: ListRules.animeSections()
}
