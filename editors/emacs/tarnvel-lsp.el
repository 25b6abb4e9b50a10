;;; tarnvel-lsp.el --- briefing sources through eglot and tarnvel-lsp  -*- lexical-binding: t; -*-
;; Load this file (M-x load-file, or from init.el); *.B files then open in
;; tarnvel-mode with eglot started on tarnvel-lsp.
(require 'eglot)

(define-derived-mode tarnvel-mode text-mode "tarnvel"
  "Major mode for X-Wing briefing sources.")
(add-to-list 'auto-mode-alist '("\\.B\\'" . tarnvel-mode))

(defvar tarnvel-lsp-program "tarnvel-lsp"
  "The tarnvel-lsp executable.")

(add-to-list 'eglot-server-programs
             `(tarnvel-mode . ,(lambda (&rest _) (list tarnvel-lsp-program))))
(add-hook 'tarnvel-mode-hook #'eglot-ensure)

(provide 'tarnvel-lsp)
;;; tarnvel-lsp.el ends here
