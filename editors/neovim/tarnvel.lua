-- Neovim's own LSP client started on briefing sources (*.B): put this file
-- in your config (e.g. ~/.config/nvim/lua/) and `require('tarnvel')`.
local M = {}

function M.setup(options)
  options = options or {}
  vim.filetype = vim.filetype or {}
  vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
    pattern = '*.B',
    callback = function(args)
      vim.bo[args.buf].filetype = 'tarnvel'
      local client = vim.lsp.start_client({
        name = 'tarnvel-lsp',
        cmd = { options.cmd or 'tarnvel-lsp' },
        root_dir = vim.fn.fnamemodify(args.file, ':p:h'),
        init_options = { warnings = options.warnings or {} },
      })
      if client then vim.lsp.buf_attach_client(args.buf, client) end
    end,
  })
end

return M
