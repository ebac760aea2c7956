/*
 * Embeds the shell's Explorer browser as a file list and reports navigation and selection back
 * through callbacks. ListHost is the COM object the browser calls into: as the site's service
 * provider it answers SID_SExplorerBrowserFrame with its ICommDlgBrowser, and it forwards
 * navigation to Navigated and selection changes to OnChange. Navigated keeps a copy of the current
 * folder's ID list in current_, which CurrentItem, CurrentFolder and SelectedPaths rely on, as
 * CreateNewFolder does through CurrentFolder. Most methods do nothing until Create has made the
 * browser.
 */
#include "shell_list_view.h"

#include <shlobj.h>

#include "com_object.h"
#include "controls/window.h"

namespace vellum::win32::shell {

// The list's host as the shell sees it: the events of navigation (IExplorerBrowserEvents) and,
// through the service the browser asks its site for, the view's state changes
// (ICommDlgBrowser), selection changes among them.
class ListHost final : public IExplorerBrowserEvents,
                       public ICommDlgBrowser,
                       public IServiceProvider,
                       public ComObject {
public:
    // Holds a plain pointer back to the list. Detach nulls it, and each callback that uses it
    // checks it first, because the shell can hold its own reference after the list is gone.
    explicit ListHost(ShellListView& list) : list_(&list) {}
    void Detach() { list_ = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        // IUnknown maps to the IExplorerBrowserEvents base, so an identity query always returns
        // the same pointer.
        if (riid == IID_IUnknown || riid == __uuidof(IExplorerBrowserEvents)) {
            *object = static_cast<IExplorerBrowserEvents*>(this);
        } else if (riid == __uuidof(ICommDlgBrowser)) {
            *object = static_cast<ICommDlgBrowser*>(this);
        } else if (riid == __uuidof(IServiceProvider)) {
            *object = static_cast<IServiceProvider*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Each successful query adds a reference that the caller must Release.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }

    // IServiceProvider: the browser asks for its frame's ICommDlgBrowser.
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void** object) override {
        // Only the browser-frame service is offered, and it is answered from this same object's
        // interfaces.
        if (service == SID_SExplorerBrowserFrame) return QueryInterface(riid, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // IExplorerBrowserEvents.
    HRESULT STDMETHODCALLTYPE OnNavigationPending(PCIDLIST_ABSOLUTE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnViewCreated(IShellView*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnNavigationComplete(PCIDLIST_ABSOLUTE pidl) override {
        if (list_ != nullptr) list_->Navigated(pidl);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnNavigationFailed(PCIDLIST_ABSOLUTE) override { return S_OK; }

    // ICommDlgBrowser.
    HRESULT STDMETHODCALLTYPE OnDefaultCommand(IShellView*) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnStateChange(IShellView*, ULONG change) override {
        // Only selection changes are forwarded; other state changes are ignored.
        if (list_ != nullptr && change == CDBOSC_SELCHANGE && list_->OnChange) list_->OnChange();
        return S_OK;
    }
    // Every item is included; nothing is filtered out.
    HRESULT STDMETHODCALLTYPE IncludeObject(IShellView*, PCUITEMID_CHILD) override { return S_OK; }

private:
    ShellListView* list_;
};

ShellListView::~ShellListView() {
    // The order matters: detach first so no callback reaches this object, then unadvise and clear
    // the site, destroy the browser, and finally drop the creator's reference.
    if (host_ != nullptr) {
        host_->Detach();
        if (browser_) {
            browser_->Unadvise(cookie_);
            ComPtr<IObjectWithSite> site;
            // Clearing the site lets the browser release its reference to the host.
            if (SUCCEEDED(browser_.As(&site))) site->SetSite(nullptr);
            browser_->Destroy();
        }
        // Gives up the reference held since new; the host is deleted once any references the shell
        // still holds are released too.
        host_->Release();
    }
    if (current_ != nullptr) CoTaskMemFree(current_);
}

bool ShellListView::Create(HWND parent) {
    if (FAILED(CoCreateInstance(CLSID_ExplorerBrowser, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&browser_)))) {
        return false;
    }
    // Created with one reference, which this list owns until its destructor.
    host_ = new ListHost(*this);
    ComPtr<IObjectWithSite> site;
    // The site is how the browser finds ICommDlgBrowser through QueryService.
    if (SUCCEEDED(browser_.As(&site))) site->SetSite(static_cast<IServiceProvider*>(host_));
    browser_->SetOptions(EBO_NONE);
    // A placeholder rectangle; SetBounds gives the real one.
    RECT rect{0, 0, 100, 100};
    FOLDERSETTINGS settings{};
    settings.ViewMode = FVM_DETAILS;
    settings.fFlags = FWF_SHOWSELALWAYS;
    // If Initialize fails, browser_ and host_ stay set, and the destructor still tears them down.
    if (FAILED(browser_->Initialize(parent, &rect, &settings))) return false;
    // cookie_ identifies this registration so the destructor can pass it to Unadvise.
    browser_->Advise(static_cast<IExplorerBrowserEvents*>(host_), &cookie_);
    ComPtr<IShellBrowser> shell_browser;
    // The browser's window is reached through IShellBrowser, and Create succeeds only when a
    // window was obtained.
    if (SUCCEEDED(browser_.As(&shell_browser))) shell_browser->GetWindow(&hwnd_);
    return hwnd_ != nullptr;
}

void ShellListView::SetBounds(int x, int y, int width, int height) {
    if (!browser_) return;
    // Negative sizes become zero width or zero height.
    RECT rect{x, y, x + (width > 0 ? width : 0), y + (height > 0 ? height : 0)};
    browser_->SetRect(nullptr, rect);
}

bool ShellListView::BrowseTo(IShellItem* folder) {
    if (!browser_ || folder == nullptr) return false;
    // SBSP_ABSOLUTE means the item is a full location, not one relative to the current folder.
    return SUCCEEDED(browser_->BrowseToObject(folder, SBSP_ABSOLUTE));
}

bool ShellListView::SetFolder(const std::string& path) {
    ComPtr<IShellItem> item = ItemFromPath(path);
    return item && BrowseTo(item.Get());
}

ComPtr<IShellItem> ShellListView::CurrentItem() const {
    ComPtr<IShellItem> item;
    if (current_ == nullptr || FAILED(SHCreateItemFromIDList(current_, IID_PPV_ARGS(&item)))) {
        item.Reset();
    }
    return item;
}

std::string ShellListView::CurrentFolder() const {
    return FileSystemPath(CurrentItem().Get());
}

void ShellListView::Navigated(PCIDLIST_ABSOLUTE pidl) {
    if (current_ != nullptr) CoTaskMemFree(current_);
    // Keeps its own copy of the ID list, since the shell's one is an input valid only during the
    // callback; current_ becomes null when the navigation gives no list.
    current_ = pidl != nullptr ? ILCloneFull(pidl) : nullptr;
    // OnNavigated runs before OnChange, so the new folder is already current when the change
    // handler runs.
    if (OnNavigated) OnNavigated();
    if (OnChange) OnChange();
}

ComPtr<IShellView> ShellListView::View() const {
    ComPtr<IShellView> view;
    if (!browser_ || FAILED(browser_->GetCurrentView(IID_PPV_ARGS(&view)))) view.Reset();
    return view;
}

std::vector<std::string> ShellListView::SelectedPaths() const {
    std::vector<std::string> paths;
    ComPtr<IShellView> view = View();
    // Without a view or a known folder there is no selection to report, and the result is an empty
    // list.
    if (!view || current_ == nullptr) return paths;
    // The selection as the shell hands it to a drop target: the folder and each item relative
    // to it, in the view's order.
    ComPtr<IDataObject> data;
    if (FAILED(view->GetItemObject(SVGIO_SELECTION, IID_PPV_ARGS(&data))) || !data) return paths;
    // The CFSTR_SHELLIDLIST format is a CIDA block: aoffset[0] points to the folder's ID list and
    // aoffset[1..cidl] to the selected children.
    FORMATETC format{static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_SHELLIDLIST)), nullptr,
                     DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return paths;
    const auto* ida = static_cast<const CIDA*>(GlobalLock(medium.hGlobal));
    if (ida != nullptr) {
        const auto* base = reinterpret_cast<const BYTE*>(ida);
        const auto folder = reinterpret_cast<PCIDLIST_ABSOLUTE>(base + ida->aoffset[0]);
        for (UINT i = 0; i < ida->cidl; ++i) {
            const auto child = reinterpret_cast<PCUIDLIST_RELATIVE>(base + ida->aoffset[i + 1]);
            // ILCombine allocates the full ID list, which is freed after each item.
            PIDLIST_ABSOLUTE full = ILCombine(folder, child);
            ComPtr<IShellItem> item;
            if (full != nullptr && SUCCEEDED(SHCreateItemFromIDList(full, IID_PPV_ARGS(&item)))) {
                const std::string name = ParsingName(item.Get());
                // Items without a parsing name are dropped, so the result can be shorter than the
                // selection.
                if (!name.empty()) paths.push_back(name);
            }
            if (full != nullptr) CoTaskMemFree(full);
        }
        GlobalUnlock(medium.hGlobal);
    }
    // Releases the medium whether or not it could be locked.
    ReleaseStgMedium(&medium);
    return paths;
}

void ShellListView::SelectPaths(const std::vector<std::string>& paths) {
    ComPtr<IShellView> view = View();
    if (!view) return;
    // Clears the selection first, so only the given paths end up selected.
    view->SelectItem(nullptr, SVSI_DESELECTOTHERS);
    bool first = true;
    for (const std::string& path : paths) {
        PIDLIST_ABSOLUTE full = nullptr;
        // Paths that do not parse are skipped.
        if (FAILED(SHParseDisplayName(Wide(path).c_str(), nullptr, &full, 0, nullptr))) continue;
        UINT flags = SVSI_SELECT | SVSI_ENSUREVISIBLE;
        // Only the first path that parses takes the focus.
        if (first) flags |= SVSI_FOCUSED;
        // SelectItem takes an item relative to the view's folder, so only the last ID is passed;
        // each path is expected to lie in the folder shown.
        view->SelectItem(ILFindLastID(full), flags);
        first = false;
        CoTaskMemFree(full);
    }
}

void ShellListView::Back() {
    // A null ID list with SBSP_NAVIGATEBACK goes back in the browser's history, and SBSP_PARENT in
    // Up goes to the parent folder.
    if (browser_) browser_->BrowseToIDList(nullptr, SBSP_NAVIGATEBACK);
}

void ShellListView::Up() {
    if (browser_) browser_->BrowseToIDList(nullptr, SBSP_PARENT);
}

std::string ShellListView::CreateNewFolder() {
    const std::string folder = CurrentFolder();
    if (folder.empty()) return {};
    // A separator is added unless the folder already ends in one, as a drive root does.
    const std::wstring base = Wide(folder) + (folder.back() == '\\' ? L"" : L"\\");
    std::wstring path;
    // Tries "New Folder", then "New Folder (2)" and so on up to "(999)"; any failure other than an
    // existing name returns an empty string.
    for (int n = 1; n < 1000; ++n) {
        path = base + L"New Folder" + (n == 1 ? std::wstring() : L" (" + std::to_wstring(n) + L")");
        if (CreateDirectoryW(path.c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
        path.clear();
    }
    // Empty when every one of the 999 names was already taken.
    if (path.empty()) return {};
    // Tells the shell a folder was made; SHCNF_FLUSH makes the call wait until the notification
    // has been handled.
    SHChangeNotify(SHCNE_MKDIR, SHCNF_PATHW | SHCNF_FLUSH, path.c_str(), nullptr);
    if (ComPtr<IShellView> view = View()) {
        view->Refresh();
        PIDLIST_ABSOLUTE full = nullptr;
        if (SUCCEEDED(SHParseDisplayName(path.c_str(), nullptr, &full, 0, nullptr))) {
            view->SelectItem(ILFindLastID(full), SVSI_SELECT | SVSI_DESELECTOTHERS |
                                                     SVSI_ENSUREVISIBLE | SVSI_FOCUSED | SVSI_EDIT);
            CoTaskMemFree(full);
        }
    }
    return Utf8(path);
}

void ShellListView::SetViewMode(FOLDERVIEWMODE mode) {
    if (!browser_) return;
    view_mode_ = mode;
    FOLDERSETTINGS settings{};
    settings.ViewMode = static_cast<UINT>(mode);
    // FWF_SHOWSELALWAYS is kept, as in Create, so the selection stays visible when the list loses
    // focus.
    settings.fFlags = FWF_SHOWSELALWAYS;
    browser_->SetFolderSettings(&settings);
}

}  // namespace vellum::win32::shell
