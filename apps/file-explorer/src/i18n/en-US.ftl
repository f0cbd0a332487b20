# Files — source locale (en-US).
# Collaboration, availability, history and received-share surfaces are the
# first migrated tranche. Variables are data, never preformatted Fluent source.

files-time-unknown = unknown time

## Keyboard shortcuts

files-shortcuts-title = Keyboard shortcuts
files-shortcuts-summary = These keys work while the file list has focus
files-shortcuts-primary = Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V: select all, copy, cut and paste
files-shortcuts-navigate = Up, Down: move through the list; Home, End: first or last item; with Shift, extend the selection
files-shortcuts-grid = Left, Right: move across the grid
files-shortcuts-open = Enter: open the focused item; Alt+Enter: its properties
files-shortcuts-location = Ctrl+L: type a location; Backspace, Alt+Up: up one folder; Alt+Home: home; Alt+Left, Alt+Right: back or forward
files-shortcuts-new-folder = Ctrl+Shift+N: new folder; Ctrl+N: new window; Ctrl+D: add the folder to favourites
files-shortcuts-edit = F2: rename; Delete: move to Trash; Shift+Delete: delete permanently; Ctrl+Z: undo the last operation; Ctrl+Shift+Z: redo it
files-shortcuts-hidden = Ctrl+H: hidden files; Ctrl+1, Ctrl+2: list or grid; F9: sidebar
files-shortcuts-size = Ctrl++, Ctrl+-, Ctrl+0: larger, smaller or default item size
files-shortcuts-context = Menu key, Shift+F10: open the context menu; F10: open the main menu; F5: refresh
files-shortcuts-close = Escape: close a menu or sheet, or clear the selection

## Availability actions and status

files-keep-offline = Keep Offline
files-use-automatic-storage = Use Automatic Storage
files-pinned-by-parent = Pinned by Parent Folder
files-retry-download = Retry Download
files-free-local-space = Free Local Space
files-no-pin-needed = No selected item needs an offline pin
files-no-direct-pin = No direct offline pin can be changed here
files-keeping-offline = { $count ->
        [one] Keeping { $count } item offline
       *[other] Keeping { $count } items offline
    }
files-using-automatic = { $count ->
        [one] Using automatic storage for { $count } item
       *[other] Using automatic storage for { $count } items
    }
files-offline-policy-failed = Offline policy failed: { $errors }
files-no-retryable-transfer = No selected transfer can be retried
files-retrying-transfers = { $count ->
        [one] Retrying { $count } transfer
       *[other] Retrying { $count } transfers
    }
files-retry-failed = Retry failed: { $errors }
files-no-local-space-releasable = No selected item can release local space
files-freeing-local-space = { $count ->
        [one] Freeing local space for { $count } item
       *[other] Freeing local space for { $count } items
    }
files-free-local-space-failed = Free local space failed: { $errors }
files-eviction-needs-confirmation = Safety could not be verified; confirmation is required
files-destructive-eviction-title = Remove an unverified local copy?
files-destructive-eviction-summary = { $count ->
        [one] { $count } item has no verified copy anywhere else.
       *[other] { $count } items have no verified copy anywhere else.
    }
files-destructive-eviction-no-replica = No durable replica of this content could be confirmed.
files-destructive-eviction-loss = If this is the only copy, removing it loses the content for good.
files-destructive-eviction-protected = Items kept offline stay on this device and are not removed.
files-destructive-eviction-confirm = Remove Local Copy Anyway
files-destructive-eviction-started = { $count ->
        [one] Removing { $count } local copy
       *[other] Removing { $count } local copies
    }
files-permanent-delete-title = { $count ->
        [one] Permanently delete “{ $name }”?
       *[other] Permanently delete { $count } items?
    }
files-permanent-delete-summary = { $count ->
        [one] { $count } selected item will be deleted from Trash for good.
       *[other] { $count } selected items will be deleted from Trash for good.
    }
files-permanent-delete-loss = This cannot be undone.
files-permanent-delete-confirm = Delete Permanently
files-empty-trash-title = Permanently empty Trash?
files-empty-trash-summary = { $count ->
        [one] 1 item will be removed from Trash.
       *[other] All { $count } items will be removed from Trash.
    }
files-empty-trash-confirm = Empty Trash
files-cancel = Cancel

## Properties and availability sheet

files-property-collaborative-record = Collaborative record: { $record }
files-property-content = Content: { $hash }…
files-residency-metadata-only = metadata only
files-residency-partly-local = partly downloaded ({ $bytes })
files-residency-local = fully downloaded ({ $bytes })
files-property-on-device = On this device: { $state }
files-property-sharing = Active shares: { $count }
files-property-history = Versions: { $versions } · Open conflicts: { $conflicts }
files-properties-collab-summary = Collaborative file in a shared workspace
files-availability-title = Availability: { $name }
files-availability-title-short = Availability…
files-not-stored = Not stored on this device
files-partly-stored = Partly stored on this device ({ $bytes })
files-stored = Stored on this device ({ $bytes })
files-kept-offline-parent = Kept offline by a parent folder
files-kept-offline = Kept offline
files-automatic-storage = Automatic storage
files-replica-unverified = Replicas not verified
files-replica-counts = Replicas: { $reachable } reachable, { $durable } durable
files-transfer-state = Transfer: { $state }
files-transfer-idle = idle
files-transfer-queued = queued
files-transfer-downloading = downloading
files-transfer-uploading = uploading
files-transfer-verifying = verifying

## Sharing

files-search-collaborative-records = Collaborative files
files-search-record-provenance = Collaborative record
files-copy-one-time-link = Copy One-Time Share Link
files-share-composer-named = Share with { $person }: { $permission }, { $expiry }
files-share-composer-link = Link: { $permission }, { $expiry }, { $uses }
files-share-choice-view = can view
files-share-choice-edit = can edit
files-share-choice-day = expires after 1 day
files-share-choice-week = expires after 1 week
files-share-choice-month = expires after 30 days
files-share-choice-never = never expires
files-share-choice-one-use = one use
files-share-choice-bounded-uses = { $count ->
        [one] up to { $count } use
       *[other] up to { $count } uses
    }
files-share-creating = Creating share link…
files-share-invalid-options = These share options are not valid
files-share-link-needs-expiry = Share links need an expiry
files-share-invalid-uses = Share links require a use limit from 1 to 1,000
files-share-recipient-unreachable = This person has no certified delivery device
files-sharing-access = Sharing & Access…
files-share-with = Share with { $person }
files-revoke-subject = Revoke { $subject }
files-shared-link = shared link
files-share-link-pending = A share link is already being created
files-share-change-pending = A sharing change is already in progress
files-select-collaborative-file = Select one collaborative file
files-select-shared-file = Select one shared file
files-sharing-unavailable = Sharing is not available in this workspace
files-creating-one-use-link = Creating a one-time share link…
files-share-with-progress = Sharing with { $person }…
files-revoking-access = Revoking access…
files-not-shared = Not shared
files-anyone-link = Anyone with the link
files-can-view = Can view
files-can-edit = Can edit
files-grant-active = active
files-grant-expired = expired
files-grant-revoked = revoked
files-grant-exhausted = used up
files-no-expiry = no expiry
files-expires = expires { $time }
files-share-grant-line = { $subject } · { $permission } · { $status } · { $expiry }
files-sharing-title = Sharing: { $name }
files-certified-devices = { $person }: { $devices }
files-certified-device-detail = { $device } · { $fingerprint } · { $capabilities } · issued { $issued } · { $expiry }
files-device-cap-own = owns workspaces
files-device-cap-admit = admits devices
files-device-cap-host = acts as host
files-device-cap-read-all = reads all workspaces
files-device-cap-member = member
files-sharing-summary = { $count } { $count ->
        [one] active share
       *[other] active shares
    }
files-link-copied = Share link copied to the clipboard
files-share-created = Shared with { $person }
files-share-created-pending = Shared with { $person }; delivery to their devices is pending
files-share-created-delivered = Shared with { $person } and delivered to their devices
files-access-revoked = Access revoked
files-share-inactive = That share was no longer active

## History and conflict resolution

files-version-history = Version History…
files-restore-previous = Restore Previous Version
files-resolve-keep-current = Resolve: Keep Current Version
files-resolve-use-other = Resolve: Use Other Version
files-history-version-line = { $action } by { $person }, { $time }
files-history-older = { $count ->
        [one] { $count } older version
       *[other] { $count } older versions
    }
files-conflict-needs-review = Conflict needs review
files-conflict-resolved-strategy = Conflict resolved: { $strategy }
files-conflict-resolved = Conflict resolved
files-strategy-keep-current = Keep current version
files-strategy-use-other = Use other version
files-strategy-keep-both = Keep both versions
files-strategy-merge = Merge
files-conflict-line = Conflict { $conflict }: { $status }
files-conflict-resolve-hint = Keep the current version or use the other one from the context menu
files-conflict-unsupported-hint = This kind of conflict cannot be resolved here
files-history-title = Version History: { $name }
files-history-summary = Versions: { $versions } · Current heads: { $heads }
files-history-change-pending = A history change is already in progress
files-select-file-with-history = Select one file with version history
files-version-restored = Version restored
files-restoring-version = Restoring version…
files-keeping-current = Keeping the current version…
files-applying-other = Applying the other version…
files-merging-versions = Merging versions…
files-merge-review-menu = Review merge
files-merge-review-title = Review Merge: { $name }
files-merge-review-summary = Merge review
files-merge-review-checking = Checking whether both changes merge safely…
files-merge-review-checking-detail = Kavo is comparing both changes with their shared base. Nothing is changed while this runs.
files-merge-review-safe = Both changes merge safely
files-merge-review-needs-review = This merge needs a manual review
files-merge-review-unavailable = No merge check is available for this conflict
files-merge-review-no-apply = This merge will not be applied automatically.
files-merge-review-incoming = Incoming change from device { $device }
files-merge-review-diff = Changes: { $summary }
files-merge-review-guard = Kavo rechecks the exact base and both revisions before applying, and stops if either has changed.
files-merge-review-undo = The merge is saved as a new version, so it can be undone from the version history.
files-merge-apply-safe = Apply safe merge
files-merge-apply-safe-detail = Applies the checked merge as a new signed version
files-conflict-workflow-required = Merges are applied through Review merge
files-conflict-resolved-signed = Conflict resolved; the new version is signed
files-history-change-saved = History change saved
files-history-action-created = Created
files-history-action-edited = Edited
files-history-action-renamed = Renamed
files-history-action-moved = Moved
files-history-action-deleted = Deleted
files-history-action-conflict-resolved = Conflict resolved
files-history-action-restored = Restored
files-history-action-changed = Changed
files-history-current-version = Current version
files-history-timeline-detail = Select a version to preview it or compare it with the current one
files-history-preview-title = Version from { $time }
files-history-compare-title = Compare with the current version
files-history-selected-action = Change: { $action }
files-history-selected-by = By: { $person }
files-history-selected-at = When: { $time }
files-history-version-id = Version: { $id }
files-history-content-identity = Content: { $hash }
files-history-metadata-identity = Metadata: { $hash }
files-history-no-content = This version has no recorded content
files-history-compare-content = Content: { $state }
files-history-compare-metadata = Metadata: { $state }
files-history-same = same
files-history-different = different
files-history-show-activity = Show Activity
files-history-compare = Compare
files-history-hide-compare = Hide Comparison
files-history-restore-selected = Restore This Version
files-history-current-version-label = Current
files-history-timeline-a11y = Version timeline, { $count } { $count ->
        [one] version
       *[other] versions
    }
files-history-timeline-a11y-item = { $action } by { $person }, { $time }

## Accessible collaborative state

files-a11y-transfer-failed = Transfer failed
files-a11y-transfer-queued = Transfer queued
files-a11y-downloading = Downloading
files-a11y-uploading = Uploading
files-a11y-verifying = Verifying
files-a11y-online-only = Online only
files-a11y-partly-offline = Partly available offline
files-a11y-available-offline = Available offline
files-a11y-kept-offline-parent = Kept offline by a parent folder
files-a11y-kept-offline = Kept offline
files-a11y-replica-unknown = Replication unknown
files-a11y-durably-replicated = Durably replicated
files-a11y-not-durably-replicated = Not durably replicated
files-a11y-shared-recipients = { $count ->
        [one] Shared with { $count } recipient
       *[other] Shared with { $count } recipients
    }
files-a11y-version-conflict = Version conflict

## Service and received-share errors/status

files-history-encode-failed = Could not encode the history request
files-history-request-too-large = History request exceeds its wire bound
files-history-restore-failed = Could not restore that version: { $error }
files-conflict-strategy-unsupported = Conflict strategy { $strategy } is not supported
files-conflict-encode-failed = Could not encode the conflict request
files-conflict-request-too-large = Conflict request exceeds its wire bound
files-conflict-resolve-failed = Could not resolve that conflict: { $error }
files-share-wrong-response = Share service returned the wrong response
files-share-runtime-failed = Could not start the share client: { $error }
files-share-unavailable-error = Share service unavailable: { $error }
files-share-encode-failed = Could not encode share request: { $error }
files-share-request-too-large = Share request exceeds its wire bound
files-share-request-failed = Could not request link: { $error }
files-share-flush-failed = Could not send the share request: { $error }
files-share-no-response = Share service did not respond: { $error }
files-share-response-too-large = Share service returned an oversized response
files-share-response-truncated = Share response was truncated: { $error }
files-share-response-invalid = Invalid share-service response: { $error }
files-share-refused = Share service refused the request ({ $code })
files-received-refused = Received-file service refused the link ({ $code })
files-received-retry-refused = Received-file service could not retry ({ $code })
files-received-wrong-response = Received-file service returned the wrong response
files-received-runtime-failed = Could not start the received-file client: { $error }
files-received-encode-failed = Could not encode received-file request
files-received-request-too-large = Received-file request exceeds its bound
files-received-unavailable = Received-file service is unavailable
files-received-no-response = Received-file service did not respond
files-received-response-too-large = Received-file service returned an oversized response
files-received-response-truncated = Received-file service response was truncated
files-received-response-invalid = Received-file service returned an invalid response
files-received-not-available = Received-file service is not available
files-received-fd-clone-failed = Received-file service descriptor could not be cloned
files-received-fd-invalid = Received-file service descriptor is invalid
files-received-file = Received shared file
files-received-mount-starting = Shared file admitted; mount is starting
files-received-admitted = Shared file admitted
files-received-link-read-failed = Could not read the shared-file link
files-received-link-too-large = Shared-file link exceeds its bound
files-received-link-invalid-text = Shared-file link is not valid text
files-received-link-empty = Shared-file link is empty

## Application chrome and navigation

files-app-title = Files
files-back = Back
files-forward = Forward
files-up = Up one folder
files-view-mode = View mode
files-view-list = List
files-view-grid = Grid
files-sort-by = Sort by
files-view-options = View options
files-path-placeholder = Type a path, e.g. ~/Documents
files-place-home = Home
files-place-favourites = Favourites
files-place-favorites = Favorites
files-place-system = System
files-place-root = Root
files-place-trash = Trash
files-place-workspace = Workspace
files-place-documents = Documents
files-place-downloads = Downloads
files-place-pictures = Pictures
files-place-music = Music
files-place-videos = Videos

## List, empty/error state and accessibility

files-column-name = Name
files-column-size = Size
files-column-modified = Modified
files-column-type = Type
files-column-origin = Original Location
files-column-deleted = Deleted
files-type-text = Plain text
files-type-text-format = { $format } text
files-type-image = { $format } image
files-type-audio = { $format } audio
files-type-video = { $format } video
files-type-font = { $format } font
files-type-archive = { $format } archive
files-type-document = { $format } document
files-try-again = Try Again
files-loading = Loading…
files-loading-folder = Loading { $path }
files-loading-title = Opening folder
files-loading-detail = Loading { $path }
files-new-window-failed = Could not open a new window: { $error }
files-link-target-missing = Cannot open “{ $name }”: the link leads to “{ $target }”, which cannot be found
files-directory-read-failed = Could not open this folder: { $error }
files-folder-deleted-outside = “{ $name }” was deleted; showing “{ $shown }”
files-load-error-title = Couldn’t open this folder
files-load-error-detail = { $error } · { $path }
files-a11y-load-error = Could not load folder: { $error }. Try Again is available
files-a11y-panel-details = { $title }. { $summary }. { $details }. Press Escape to close
files-a11y-dialog-close = { $summary }. Press Escape to close
files-a11y-activity = Files activity
files-a11y-current-folder = Current folder: { $path }
files-a11y-places = Places
files-a11y-favourite = Favourite
files-a11y-system-location = System location
files-a11y-place-description = { $section }, { $path }
files-a11y-drag-copy = Dragging { $what }: a drop copies
files-a11y-drag-move = Dragging { $what }: a drop moves
files-a11y-breadcrumbs = Breadcrumbs
files-a11y-folded-breadcrumbs = Folded folders: { $folders }
files-a11y-folded-breadcrumbs-action = Press Enter to edit the whole path
files-a11y-current-breadcrumb = Current folder, { $path }. Press Enter to edit the path
files-a11y-open-folder = Open { $path }
files-empty-trash = Trash is empty
files-empty-folder = This folder is empty
files-item-count = { $count } { $count ->
        [one] item
       *[other] items
    }
files-selected-count = { $base }  ·  { $count } selected
files-a11y-list = Files
files-a11y-folder = Folder
files-a11y-file = File, { $size }
files-new-name-placeholder = New name

## Properties

files-property-type = Type: { $type }
files-property-location = Location: { $location }
files-property-size = Size: { $size }
files-property-size-exact = Size: { $size } ({ $bytes ->
        [one] 1 byte
       *[other] { $bytes } bytes
    })
files-property-contents = Contents: { $count ->
        [one] 1 item
       *[other] { $count } items
    }, { $size }
files-property-contents-counting = Contents: { $count ->
        [one] 1 item
       *[other] { $count } items
    }, { $size } so far, counting…
files-property-permissions = Permissions: { $mode }
files-property-owner = Owner: { $owner }, group: { $group }
files-property-modified = Modified: { $time }
files-property-dimensions = Dimensions: { $width } × { $height }
files-property-duration = Duration: { $duration }
files-property-pages = Pages: { $count }
files-property-codec = Codec: { $codec }
files-property-container = Container: { $container }
files-property-unknown = Unknown
files-properties-title = Properties: { $name }
files-properties-summary = File details
files-properties-several-title = Properties: { $count ->
        [one] 1 item
       *[other] { $count } items
    }
files-property-selection = Selected: { $files ->
        [one] 1 file
       *[other] { $files } files
    }, { $folders ->
        [one] 1 folder
       *[other] { $folders } folders
    }
files-property-total = Total: { $count ->
        [one] 1 item
       *[other] { $count } items
    }, { $size } ({ $bytes ->
        [one] 1 byte
       *[other] { $bytes } bytes
    })
files-property-total-counting = Total: { $count ->
        [one] 1 item
       *[other] { $count } items
    }, { $size } so far, counting…
files-permissions-button = Permissions…
files-permissions-title = Permissions: { $name }
files-permissions-items = { $count ->
        [one] 1 item
       *[other] { $count } items
    }
files-permissions-summary = Who may open, change and run them
files-permissions-private = Only you can open and change ({ $bits })
files-permissions-shared-read = Everyone can open, only you can change ({ $bits })
files-permissions-group-write = You and your group can change, everyone can open ({ $bits })
files-permissions-program = Runs as a program, only you can change ({ $bits })
files-permissions-read-only = Nobody can change, everyone can open ({ $bits })
files-permissions-apply = Apply
files-permissions-changed = Changed the permissions of { $count ->
        [one] 1 item
       *[other] { $count } items
    }
files-permissions-failed = Could not change the permissions of { $count ->
        [one] 1 item
       *[other] { $count } items
    }
files-permissions-none-owned = Only the owner of an item can change its permissions

## Ordinary operation results

files-new-folder-default-name = New Folder
files-created-folder = Created folder
files-new-folder-failed = New folder failed: { $error }
files-permanently-deleted = { $count ->
        [one] Permanently deleted { $count } item
       *[other] Permanently deleted { $count } items
    }
files-delete-failed = Delete failed: { $error }
files-moved-to-trash = { $count ->
        [one] Moved { $count } item to Trash
       *[other] Moved { $count } items to Trash
    }
files-restored = { $count ->
        [one] Restored { $count } item
       *[other] Restored { $count } items
    }
files-undo-move-trash = Undo Move to Trash
files-undo = Undo
# The branches carry the count, so it is not repeated before the selector.
files-undo-trash-restored = Restored { $count ->
        [one] 1 item
       *[other] { $count } items
    }
files-undo-trash-unavailable = Undo is no longer available because Trash changed
files-undo-trash-failed = Could not restore the trashed items: { $error }
files-restore-failed = Restore failed: { $error }
files-trash-already-empty = Trash is already empty
files-emptied-trash = Emptied Trash ({ $count })
files-empty-trash-failed = Empty Trash failed: { $error }
files-copied = { $count ->
        [one] Copied { $count } item
       *[other] Copied { $count } items
    }
files-cut = { $count ->
        [one] Cut { $count } item
       *[other] Cut { $count } items
    }
files-created-file = Created file
files-new-file-failed = New file failed: { $error }
files-added-favourite = Added to Favourites
files-removed-favourite = Removed from Favourites
files-moved-with-failures = { $moved ->
        [one] Moved { $moved } item to “{ $destination }” ({ $failed } failed)
       *[other] Moved { $moved } items to “{ $destination }” ({ $failed } failed)
    }
files-copied-to-folder = { $count ->
        [one] Copied { $count } item to “{ $destination }”
       *[other] Copied { $count } items to “{ $destination }”
    }
files-moved-to-folder = { $count ->
        [one] Moved { $count } item to “{ $destination }”
       *[other] Moved { $count } items to “{ $destination }”
    }
files-nothing-to-move = Nothing to move
files-pasted = { $count ->
        [one] Pasted { $count } item
       *[other] Pasted { $count } items
    }
files-pasted-with-failures = { $count ->
        [one] Pasted { $count } item ({ $failed } failed)
       *[other] Pasted { $count } items ({ $failed } failed)
    }
files-pasted-with-errors = { $count ->
        [one] Pasted { $count } item ({ $failed } failed): { $failures }
       *[other] Pasted { $count } items ({ $failed } failed): { $failures }
    }
files-renamed = Renamed
files-rename-not-text = Holds bytes that are not text
files-rename-failed = Rename failed: { $error }

## Context, view and sort menus

files-menu-open = Open
files-action-reveal = Reveal in Files
files-menu-restore = Restore
files-menu-delete-permanently = Delete Permanently
files-menu-empty-trash = Empty Trash
files-menu-rename = Rename
files-action-rename-prompt = New name
files-menu-cut = Cut
files-menu-copy = Copy
files-menu-properties = Properties…
files-menu-paste = Paste
files-menu-new-folder = New Folder
files-menu-new-file = New File  ›
files-menu-move-trash = Move to Trash
files-menu-add-favourite = Add to Favourites
files-menu-remove-favourite = Remove from Favourites
files-menu-hide-hidden = Hide Hidden Files
files-menu-show-hidden = Show Hidden Files
files-menu-sort-name = Sort by Name
files-menu-sort-size = Sort by Size
files-menu-sort-type = Sort by Type
files-menu-sort-date = Sort by Date
files-menu-open-terminal = Open Terminal Here
files-sort-name = Name
files-sort-size = Size
files-sort-type = Type
files-sort-date = Date
files-sort-ascending = Ascending
files-sort-descending = Descending
files-sort-numbers = Numbers by Value
files-new-from-template = New { $name }
files-drag-items = { $count } { $count ->
        [one] item
       *[other] items
    }

## Archives

files-archive-extract = Extract Archive
files-archive-extract-here = Extract here
files-archive-compress = Compress to ZIP
files-archive-select-compress = Select files or folders to compress
files-archive-read-only = Archives are read-only until extracted
files-trash-read-only = Items in the Trash can only be restored or deleted permanently
files-archive-open-after-extract = Extract this archive to open or edit files inside it
files-archive-select = Select a ZIP, TAR, or TAR.GZ archive to extract
files-archive-extracted = { $count ->
        [one] Extracted 1 file
       *[other] Extracted { $count } files
    }
files-archive-extracted-partial = { $count ->
        [one] Extracted { $count } file; { $failures }
       *[other] Extracted { $count } files; { $failures }
    }
files-archive-extract-failed = Could not extract archive: { $error }
files-archive-created = Created { $name }
files-archive-created-left-out = { $count ->
        [one] Created { $name }; 1 link or special file was left out
       *[other] Created { $name }; { $count } links or special files were left out
    }
files-archive-create-failed = Could not create archive: { $error }
files-archive-nothing-to-compress = nothing to store (links and special files such as pipes, sockets and devices are left out)

## File-operation validation

files-folder-name-empty = Folder name cannot be empty
files-folder-name-slash = Folder name cannot contain '/'
files-name-empty = Name cannot be empty
files-name-slash = Name cannot contain '/'
files-no-parent = No parent directory
files-name-exists = “{ $name }” already exists
files-destination-inspect-failed = Cannot check “{ $path }”: { $error }
files-destination-names-exhausted = Too many files named “{ $name }” in “{ $path }”. Choose another name or folder.
files-source-no-name = Source has no file name
files-menu-send-nearby = Send to Nearby Device
files-action-send-nearby-device = Send to { $device }
files-nearby-send-to-device = Send to { $device }
files-nearby-select-one = Select one file or folder to send.
files-nearby-loading-devices = Looking for nearby devices…
files-nearby-no-devices = No nearby devices are online
files-nearby-choose-device = Choose a device
files-nearby-queueing = Preparing a secure Nearby Send…
files-nearby-accepted = Nearby Send accepted
files-nearby-declined = Nearby Send declined
files-nearby-cancelled = Nearby Send cancelled
files-nearby-retrying = Retrying Nearby Send…
files-nearby-accept = Accept
files-nearby-decline = Decline
files-nearby-cancel-transfer = Cancel Transfer
files-nearby-retry = Retry
files-nearby-consent-detail = Nothing is saved until you accept this exact transfer.
files-nearby-retry-detail = The transfer can be retried or cancelled.
files-nearby-offer-title = Nearby Send from { $device }
files-nearby-offer-summary = Incoming: { $name }
files-nearby-offer-size = Size: { $size }
files-nearby-failed-title = Nearby Send failed
files-nearby-failed-device = Device: { $device }
files-nearby-choose-destination = Choose where to save it
files-nearby-no-destinations = No shared folder can receive this transfer
files-nearby-destination-count = { $count ->
        [one] { $count } destination available
       *[other] { $count } destinations available
    }
files-nearby-save-to-destination = Save to { $destination }
files-nearby-save-and-remember = Save to { $destination } and remember for this session
files-share-not-available = Sharing is not available for this item
files-name-invalid = This name is not valid

## Interrupted operations and failure details

files-move-source-left = Moved to “{ $path }”, but its source could not be removed completely: { $error }
files-recovered-name = { $name } (recovered)
files-recovered-unnamed = Recovered item
files-leftovers-found = { $count ->
        [one] An interrupted operation left data in this folder
       *[other] Interrupted operations left data in this folder ({ $count })
    }
files-leftovers-recover = Recover
files-menu-recover-leftovers = Recover Interrupted Operations
files-leftovers-recovered = Recovered { $placed ->
        [one] 1 item
       *[other] { $placed } items
    }, removed { $removed ->
        [one] 1 leftover
       *[other] { $removed } leftovers
    }
files-leftovers-recover-failed = Could not recover everything: { $failures }
files-failures-details = Details
files-menu-show-failures = Show What Failed…
files-failures-title = What failed
files-failures-summary = { $count ->
        [one] 1 item could not be processed.
       *[other] { $count } items could not be processed.
    }
files-name-dot = Name cannot be “.” or “..”
files-name-nul = Name cannot contain a NUL character

## Background operations and undo history
files-job-copying = Copying { $count ->
        [one] 1 item
       *[other] { $count } items
    } to { $destination }
files-job-moving = Moving { $count ->
        [one] 1 item
       *[other] { $count } items
    } to { $destination }
files-job-trashing = Moving { $count ->
        [one] 1 item
       *[other] { $count } items
    } to Trash
files-job-restoring = Restoring { $count ->
        [one] 1 item
       *[other] { $count } items
    }
files-job-deleting = Deleting { $count ->
        [one] 1 item
       *[other] { $count } items
    } permanently
files-job-emptying-trash = Emptying Trash
files-job-extracting = Extracting { $name }
files-job-compressing = Compressing into { $name }
files-job-cancel = Cancel
files-job-waiting = Waiting for another operation on the same disk
files-job-cancelling = Cancelling…
files-job-count = { $done } of { $total }
files-job-rate = { $rate }/s
files-job-seconds-left = { $seconds ->
        [one] 1 second left
       *[other] { $seconds } seconds left
    }
files-job-minutes-left = About { $minutes ->
        [one] 1 minute
       *[other] { $minutes } minutes
    } left
files-copy-cancelled = Copied { $done } of { $total ->
        [one] 1 item
       *[other] { $total } items
    }; cancelled
files-move-cancelled = Moved { $done } of { $total ->
        [one] 1 item
       *[other] { $total } items
    }; cancelled
files-trash-cancelled = Moved { $done } of { $total ->
        [one] 1 item
       *[other] { $total } items
    } to Trash; cancelled
files-delete-cancelled = Deleted { $done } of { $total ->
        [one] 1 item
       *[other] { $total } items
    }; cancelled
files-restore-cancelled = Restored { $done } of { $total ->
        [one] 1 item
       *[other] { $total } items
    }; cancelled
files-extract-cancelled = Extraction cancelled; nothing was extracted
files-compress-cancelled = Compression cancelled; no archive was made
files-close-running-title = Operations are still running
files-close-running-summary = Closing the window cancels them. Items already finished stay where they are.
files-close-running-confirm = Cancel and Close
files-menu-undo = Undo { $operation }
files-menu-redo = Redo { $operation }
files-op-rename = Rename
files-op-move = Move
files-op-copy = Copy
files-op-new-folder = New Folder
files-op-new-file = New File
files-op-extract = Extract
files-op-compress = Compress
files-op-trash = Move to Trash
files-op-add-favourite = Add to Favourites
files-op-remove-favourite = Remove from Favourites
files-undone = Undone: { $operation }
files-redone = Redone: { $operation }
files-nothing-to-undo = Nothing to undo
files-nothing-to-redo = Nothing to redo
files-undo-changed = Cannot undo { $operation }: “{ $name }” was changed since
files-undo-failed = Could not undo { $operation }: { $error }
files-redo-failed = Could not redo { $operation }: { $error }
files-undo-busy = Wait until the running operations have ended
files-drop-not-local = Only files on this computer can be dropped here

## Open With
files-menu-open-with = Open With
files-open-with-loading = Loading…
files-open-with-none = No applications found
files-open-with-default = { $app } (default)
files-open-with-set-default = Set as default
files-open-with-failed = Could not open “{ $name }”: { $error }
files-open-with-default-set = { $app } now opens { $type } files
files-open-with-default-failed = Could not change the default application: { $error }
files-open-with-other = Other Application…
files-open-with-other-title = Open “{ $name }” With
files-open-with-other-summary = Every application on this computer
files-open-with-other-open = Open

## Remote file accounts

files-place-remote = Remote Accounts
files-remote-open-after-download = Download this file to open it
files-remote-local-commands = Use the remote file actions for items of a remote account
files-remote-menu-download = Download to This Folder
files-remote-menu-delete = Delete Remote File
files-remote-delete-title = Delete “{ $name }” from the server?
files-remote-delete-summary = The item is deleted on the server at once; it does not go to a Trash.
files-remote-delete-confirm = Delete
files-remote-one-item = Remote items are changed one at a time

## Nearby Send status and what waits
files-nearby-queued-securely = Nearby Send queued securely
files-nearby-unexpected = Nearby Send returned an unexpected response
files-nearby-unavailable = Nearby Send unavailable: { $error }
files-nearby-message = Nearby Send: { $status }
files-nearby-status-queued = Queued { $name } for { $device }
files-nearby-status-sending = Sending { $name } · { $percent }%
files-nearby-status-failed = Nearby Send failed: { $name } · retry available
files-nearby-status-cancelled = Nearby Send cancelled: { $name }
files-nearby-status-completed = Nearby Send completed: { $name }
files-nearby-waiting-menu = Nearby Send: { $count ->
        [one] 1 item waits
       *[other] { $count } items wait
    }
files-nearby-waiting-offer = { $name } from { $device }
files-nearby-waiting-failed = { $name } to { $device } failed
files-nearby-show = Show
files-nearby-no-longer-waiting = This Nearby Send no longer waits for an answer

## Plain texts of refusals and states, as the window shows them
files-plain-operation-running = another file operation is still running
files-plain-app-not-installed = the application is no longer installed
files-plain-search-stale = Collaborative search needs a refresh to continue.
files-plain-entry-not-visible = file entry is no longer visible
files-plain-remote-running = a remote operation is already running
files-plain-remote-no-account = missing remote account id
files-plain-remote-account-gone = remote account is no longer available
files-plain-remote-account-disabled = remote account is disabled
files-plain-remote-invalid-operation = invalid remote file operation
files-plain-remote-file-gone = remote file is no longer available
files-remote-error-account-unavailable = This remote file account is unavailable
files-remote-error-sign-in = Sign in again in Settings before opening remote files
files-remote-error-offline = The remote file service is unavailable while offline
files-remote-error-attention = This remote account needs attention in Settings
files-remote-error-redirected = The server redirected to another origin; credentials were not sent
files-remote-error-invalid = The remote server returned an invalid file response
files-remote-error-too-large = The remote response is larger than Files can safely handle
files-remote-error-changed = The remote file changed before this operation completed
files-remote-error-failed = The remote file operation failed
files-remote-state-disabled = Disabled
files-remote-state-never-contacted = Not checked yet
files-remote-state-connecting = Connecting
files-remote-state-ready = Ready to mount
files-remote-state-offline = Offline
files-remote-state-sign-in = Sign-in required
files-remote-state-attention = Needs attention
files-remote-state-long-disabled = This account is disabled in Settings
files-remote-state-long-never-contacted = The account has not been checked yet
files-remote-state-long-connecting = This account is connecting
files-remote-state-long-ready = The remote file account is ready
files-remote-state-long-offline = This account is waiting for a network connection
files-remote-state-long-sign-in = Sign in again in Settings before opening files
files-remote-state-long-attention = This account needs attention in Settings
files-plain-nearby-device-gone = nearby device is no longer available
files-plain-nearby-transfer-gone = nearby transfer is no longer available
files-plain-nearby-not-waiting = nearby transfer no longer awaits a receiver decision
files-plain-nearby-destination-gone = nearby destination is no longer available
files-plain-nearby-no-room = nearby destination does not have room for this transfer
files-plain-nearby-not-retryable = nearby transfer is not retryable
files-plain-nearby-not-cancellable = nearby transfer is not cancellable
files-plain-nearby-nothing-to-show = nearby transfer no longer waits for an answer

## Command line

files-cli-usage = Usage:
files-cli-arg-option = OPTION
files-cli-arg-folder = FOLDER
files-cli-arg-scene = SCENE
files-cli-arg-file = FILE
files-cli-arg-size = WxH
files-cli-summary = Files, the file manager of the Kavo desktop. It opens { $folder } (a path or a file:// URI), else the home folder; when Files already runs, its window shows { $folder } instead.
files-cli-options = Options:
files-cli-option-new-window = open a window of its own even when Files already runs
files-cli-option-open-share-stdin = read a shared-file link from standard input and open the received file
files-cli-option-shot = render { $scene } to a PNG file without opening a window, then exit
files-cli-option-shot-out = where --shot writes the picture (default: { $scene }.png)
files-cli-option-size = the size of the picture in pixels (default: 1200x720)
files-cli-option-path = the folder a scene shows instead of the home folder
files-cli-option-help = show this help and exit
files-cli-option-version = show the version and exit
files-cli-scenes = Scenes: { $scenes }
files-cli-environment = Environment:
files-cli-env-home = the home folder: the start folder and the workspace roots
files-cli-env-workspace-roots = colon-separated workspace root folders
files-cli-env-trusted-identities = the trusted identity directory of the people to share with
files-cli-env-locale = the language of texts, numbers and dates; else LC_ALL, LC_MESSAGES, LANG
files-cli-env-automation-socket = the path of the automation socket; empty: no socket
files-cli-env-ca-file = a PEM file of certificate authorities trusted for HTTPS besides the system's
files-cli-env-log-level = the filter of diagnostic messages: debug, info, warn or error
files-cli-env-xdg = the folders of settings, data and state
files-cli-env-session-bus = the session bus: secrets of remote accounts, file manager requests
files-cli-env-qt-platform = offscreen: run without a display
files-cli-exit-status = Exit status:
files-cli-exit-ok = the window was closed, the scene was written, or the running window took the request
files-cli-exit-failed = Files could not start, or the scene could not be rendered
files-cli-exit-usage = the command line is wrong
files-cli-try-help = Try “{ $command }” for more information.
files-cli-unknown-option = unknown option { $option }
files-cli-missing-value = option { $option } needs a value
files-cli-unexpected-value = option { $option } takes no value
files-cli-invalid-value = invalid value for option { $option }

## Remote file accounts: results, details and actions
files-remote-running = Running remote file operation…
files-remote-created-folder = Created remote folder
files-remote-renamed = Renamed remote file
files-remote-deleted = Deleted remote file
files-remote-downloaded = Downloaded to { $path }
files-remote-account-title = Remote account details
files-remote-account-status = Status: { $status }
files-remote-sign-in-help = Open Settings → External Accounts and choose Sign in again. Credentials stay in the system vault and are never shown to Files.
files-remote-action-details = Show connection details
files-remote-action-create-folder = Create remote folder
files-remote-action-folder-name = Folder name
files-remote-action-browse = Browse remote files
files-remote-action-reauthenticate = How to sign in again
files-remote-action-download = Download to this folder
files-remote-action-rename = Rename
files-remote-action-new-name = New name
files-remote-action-delete = Delete remote file

## Sharing links
files-share-link-heading = Share Link

## Version history panel
files-history-close = Close
files-history-outcome-applied = The version was restored as a new version
files-history-outcome-unchanged = The file already has this content; nothing was changed
files-history-outcome-recovery-pending = An earlier restore is still being recovered; try again shortly
files-history-outcome-review-required = The history changed since it was shown; review it again
files-history-outcome-not-visible = The file is no longer visible here
files-history-outcome-read-only = The file cannot be changed here
files-history-outcome-pending-writes = Changes to the file are still being written; try again shortly
files-history-outcome-unsupported-owner = The filesystem has no checked restore mapping for this content owner
files-history-outcome-unavailable = Restoring versions is unavailable right now
files-history-outcome-invalid-request = The restore request was refused as invalid
files-history-outcome-still-applying = The restore is still being applied
files-history-preview-unavailable = Historical content unavailable: { $error }
files-history-preview-empty = Empty recorded content
files-history-preview-unsupported = This historical media format has no read-only Files preview
files-history-preview-no-reference = This version has no recorded content reference
files-history-read-stale = the history changed while it was read
files-history-read-not-visible = the file is not visible here
files-history-read-missing-version = that version is no longer recorded
files-history-read-invalid = the platform refused the read
files-history-read-unavailable = the history is unavailable
files-history-read-too-large = the content is larger than 48 KiB
files-history-read-no-content = no content is recorded for this version

## Undoing a restore
files-history-undo-restore = Undo Restore
files-history-outcome-undone = The restore was undone

## Published actions and why they cannot run
files-action-one-time-link = Create one-time share link
files-action-up = Parent folder
files-action-back = Back
files-action-forward = Forward
files-action-open-terminal = Open terminal here
files-action-toggle-hidden = Toggle hidden files
files-action-list = Use list view
files-action-grid = Use grid view
files-action-sort-name = Sort by name
files-action-sort-size = Sort by size
files-action-sort-type = Sort by type
files-action-sort-modified = Sort by modified date
files-action-sort-ascending = Sort ascending
files-action-sort-descending = Sort descending
files-action-sort-numbers = Sort numbers in names by value
files-action-zoom-in = Increase item size
files-action-zoom-out = Decrease item size
files-action-shortcuts = Keyboard shortcuts
files-action-add-favourite = Add to Favourites
files-action-remove-favourite = Remove from Favourites
files-action-new-folder = New folder
files-action-paste = Paste
files-reason-no-favourite = The current location cannot be a favourite
files-reason-no-new-folder = The current location cannot contain a new folder
files-reason-clipboard-empty = Copy or cut files before pasting
files-action-refresh = Refresh folder
files-reason-folder-missing = The current folder no longer exists
files-reason-no-new-file = The current location cannot contain a new file

## Quick preview
files-preview-description = Quick preview
files-preview-loading = Loading…
files-preview-hint = Space or Escape closes  ·  the arrow keys show the previous or next item
files-preview-picture-facts = { $width } × { $height } pixels  ·  { $size }
files-preview-page = Page { $page } of { $pages }  ·  Page Up and Page Down turn the pages
files-preview-text-cut = Only the beginning of this file is shown.
files-preview-text-content = Text of the file
files-preview-folder-count = { $count } { $count ->
        [one] item
       *[other] items
    }, { $size }
files-preview-folder-counting = Counting: { $count } { $count ->
        [one] item
       *[other] items
    }, { $size } so far
files-preview-type = Type: { $type }
files-preview-size = Size: { $size }
files-preview-modified = Modified: { $date }
files-preview-open-with = Open With…
files-preview-failed = This file cannot be shown: { $error }
files-preview-gone = This item no longer exists.

## Tabs
files-a11y-tabs = Tabs
files-tab-close = Close Tab
files-tab-new = New Tab
