import Quillora.Catalogue  // this module's own C++ types

// The "HH Trung Quốc" page: weekly Chinese animation series and films.
CategoryScreen {
    pageName: "HH Trung Quốc"
    sections: ListRules.chineseAnimationSections()
}
