:setup
:esetup
:pgae_data
